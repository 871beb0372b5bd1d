/*
 * Checks the read-ahead buffer against a real file of numbered records, using runs of three or
 * eight so that records fall inside, before, after and beyond the run held. The file is also
 * changed behind the buffer, by appending and by overwriting, to show when old bytes are still
 * given out and when a new read takes place.
 */
#include "maildoor/bundle/records_ahead.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>

#include "platform/testing/temp_dir.h"

namespace maildoor::bundle {
namespace {

// Four-byte records "r000", "r001", ... so a record shows which one it is.
class RecordsAheadTest : public ::testing::Test {
 protected:
  platform::testing::TempDir dir_;
  std::string path_ = dir_ / "records";

  void write_records(int count) {
    std::ofstream f(path_, std::ios::binary | std::ios::trunc);
    for (int i = 0; i < count; ++i)
      f << 'r' << char('0' + i / 100) << char('0' + i / 10 % 10) << char('0' + i % 10);
  }
  void append_raw(const std::string& bytes) {
    std::ofstream f(path_, std::ios::binary | std::ios::app);
    f << bytes;
  }
  platform::File open() {
    auto file = platform::File::open_update(path_);
    EXPECT_TRUE(file) << path_;
    return file ? std::move(*file) : platform::File();
  }
  static std::string text(formats::Bytes b) {
    std::string s;
    for (std::byte c : b) s += static_cast<char>(c);
    return s;
  }
};

TEST_F(RecordsAheadTest, GivesEachRecordFromTheRunsItReads) {
  write_records(10);
  platform::File file = open();
  RecordsAhead ahead(4, 3);
  // With three records to a run, 0, 3, 9, 4 and the second 0 each start a new one; the run at 9
  // ends after a single record.
  for (uint32_t i : {0u, 1u, 2u, 3u, 9u, 4u, 0u})
    EXPECT_EQ(text(*ahead.record(file, i)), "r00" + std::to_string(i)) << i;
  EXPECT_TRUE(ahead.record(file, 10)->empty());
}

TEST_F(RecordsAheadTest, FindsRecordsAddedAfterARunEndedShortAndLeavesAPartOneOut) {
  write_records(2);
  platform::File file = open();
  RecordsAhead ahead(4, 8);
  EXPECT_EQ(text(*ahead.record(file, 1)), "r001");
  EXPECT_TRUE(ahead.record(file, 2)->empty());
  // The six bytes read from offset 8 make one whole record, and the two left over are not counted.
  append_raw("r002r0");  // another node adds a record and part of the next
  EXPECT_EQ(text(*ahead.record(file, 2)), "r002");
  EXPECT_TRUE(ahead.record(file, 3)->empty());
}

TEST_F(RecordsAheadTest, ClearedItReadsAfreshWhatWasHeld) {
  write_records(3);
  platform::File file = open();
  RecordsAhead ahead(4, 8);
  EXPECT_EQ(text(*ahead.record(file, 1)), "r001");
  const std::string changed = "R001";
  ASSERT_TRUE(file.write_at(4, std::as_bytes(std::span(changed))));
  EXPECT_EQ(text(*ahead.record(file, 1)), "r001");  // still the run held
  ahead.clear();
  EXPECT_EQ(text(*ahead.record(file, 1)), "R001");
}

TEST_F(RecordsAheadTest, HeldGivesOnlyWhatTheRunHolds) {
  write_records(10);
  platform::File file = open();
  RecordsAhead ahead(4, 3);
  EXPECT_TRUE(ahead.held(0).empty());  // nothing read yet
  ASSERT_TRUE(ahead.record(file, 4));
  // A run starts at the record asked for, not at a multiple of three, so it holds 4 to 6.
  for (uint32_t i : {4u, 5u, 6u}) EXPECT_EQ(text(ahead.held(i)), "r00" + std::to_string(i)) << i;
  for (uint32_t i : {3u, 7u}) EXPECT_TRUE(ahead.held(i).empty()) << i;
  ahead.clear();
  EXPECT_TRUE(ahead.held(4).empty());
}

}  // namespace
}  // namespace maildoor::bundle
