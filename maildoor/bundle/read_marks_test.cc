#include "maildoor/bundle/read_marks.h"

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/file_bytes.h"
#include "platform/testing/temp_dir.h"
#include "tools/hudson_writer.h"

namespace maildoor::bundle {
namespace {

using platform::testing::slurp;
using platform::testing::spill;

namespace fs = std::filesystem;

constexpr std::string_view kCaller = "Ann Reader";
constexpr size_t kHeader = formats::kHudsonHeaderSize;
constexpr size_t kEntry = formats::kHudsonToIndexSize;

template <size_t N>
std::string text(const std::array<std::byte, N>& a) {
  return {reinterpret_cast<const char*>(a.data()), N};
}

// A base of `count` headers numbered 1, 2, ...; every seventh is to the caller, its to-index
// entry carrying slack so that the kept bytes 20..35 show.
class ReadMarksTest : public ::testing::Test {
 protected:
  ReadMarksTest() { dir_ = platform::testing::make_temp_dir("marks-"); }
  ~ReadMarksTest() override { fs::remove_all(dir_); }

  void build(uint32_t count) {
    std::string headers, index;
    for (uint32_t i = 0; i < count; ++i) {
      sample::HudsonMessage m{
          .from = "Bob", .to = i % 7 == 3 ? "ANN READER" : "Carl", .subject = "s"};
      m.times_read = static_cast<uint16_t>(i == 10 ? 65535 : i);
      m.slack = 0xEE;
      sample::HudsonPlacement at{.number = static_cast<uint16_t>(i + 1), .header_index = i};
      headers += text(sample::hudson_header(m, at));
      index += text(sample::hudson_to_index_entry(m));
    }
    spill(dir_ / "MSGHDR.BBS", headers);
    spill(dir_ / "MSGTOIDX.BBS", index);
    headers_ = headers;
    index_ = index;
  }
  static bool to_caller(uint32_t record) { return record % 7 == 3; }

  // The files as the door's read mark leaves them after marking `records` one by one: the
  // entries of those to the caller are marked unless listed in `entries_kept`.
  void expect_marked(const std::vector<uint32_t>& records,
                     const std::vector<uint32_t>& entries_kept = {}) {
    std::string headers = headers_, index = index_;
    for (uint32_t r : records) {
      char* h = headers.data() + r * kHeader;
      uint16_t t =
          static_cast<uint16_t>(static_cast<uint8_t>(h[6]) | static_cast<uint8_t>(h[7]) << 8);
      t = static_cast<uint16_t>(t + 1);
      h[6] = static_cast<char>(t & 0xFF);
      h[7] = static_cast<char>(t >> 8);
      if (to_caller(r)) h[24] = static_cast<char>(h[24] | formats::kHudsonReceived);
      if (to_caller(r) &&
          std::find(entries_kept.begin(), entries_kept.end(), r) == entries_kept.end()) {
        index.replace(r * kEntry, 20, std::string("\x12* Read using OMV *", 19) + '\0');
      }
    }
    EXPECT_EQ(slurp(dir_ / "MSGHDR.BBS"), headers);
    EXPECT_EQ(slurp(dir_ / "MSGTOIDX.BBS"), index);
  }

  std::expected<void, platform::FileError> apply(ReadMarks& marks) {
    auto h = platform::File::open_update((dir_ / "MSGHDR.BBS").string());
    auto i = platform::File::open_update((dir_ / "MSGTOIDX.BBS").string());
    EXPECT_TRUE(h && i);
    return marks.apply(*h, *i, kCaller);
  }
  void add(ReadMarks& marks, uint32_t record) {
    marks.add(record, static_cast<uint16_t>(record + 1), to_caller(record));
  }

  fs::path dir_;
  std::string headers_, index_;
};

TEST_F(ReadMarksTest, RunsNearAndFarGetExactlyTheMarksOfTheRecordMark) {
  build(700);
  // Neighbours, small gaps, a gap wider than a run takes, a run longer than its span, the
  // counter at 65535, the last record.
  std::vector<uint32_t> records = {0, 1, 2, 3, 5, 10, 17, 40, 80, 81, 699};
  for (uint32_t r = 300; r < 620; r += 3) records.push_back(r);
  ReadMarks marks;
  for (auto it = records.rbegin(); it != records.rend(); ++it) add(marks, *it);
  EXPECT_EQ(slurp(dir_ / "MSGHDR.BBS"), headers_);  // nothing is written before applying
  ASSERT_TRUE(apply(marks));
  EXPECT_TRUE(marks.empty());
  expect_marked(records);
  EXPECT_EQ(slurp(dir_ / "MSGHDR.BBS").substr(10 * kHeader + 6, 2), std::string(2, '\0'));

  // Applied marks are forgotten: applying again writes nothing.
  ASSERT_TRUE(apply(marks));
  expect_marked(records);
}

TEST_F(ReadMarksTest, WhatChangedSinceThePackIsPassedOver) {
  build(40);
  ReadMarks marks;
  for (uint32_t r : {3u, 10u, 17u, 24u, 38u}) add(marks, r);
  // Record 10 was renumbered and record 38 removed by the BBS; another node marked the entry
  // of 17, and the entry of 24 now names someone else.
  std::string headers = headers_;
  headers[10 * kHeader] = 99;
  headers.resize(38 * kHeader);
  spill(dir_ / "MSGHDR.BBS", headers);
  headers_ = headers;
  std::string index = index_;
  index.replace(17 * kEntry, 20, std::string("\x12* Read using OMV *", 19) + '\0');
  index.replace(24 * kEntry, 5,
                "\x04"
                "Carl");
  spill(dir_ / "MSGTOIDX.BBS", index);
  index_ = index;
  // A header whose entry was out of step when noted keeps its entry.
  marks.add(31, 32, false);

  ASSERT_TRUE(apply(marks));
  expect_marked({3, 17, 24, 31}, {17, 24, 31});
}

// True while thread `tid` of this process waits in fcntl, as a door does for a range lock.
bool waiting_in_fcntl(pid_t tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
  long nr = -1;
  return (in >> nr) && nr == SYS_fcntl;
}

// Another node's door holds the lock on a header of the run while it marks that header: the run
// waits for it and counts on top of what that door wrote.
TEST_F(ReadMarksTest, ARunWaitsForAnotherDoorsLockAndCountsOnTopOfItsWrite) {
  build(40);
  auto other = platform::File::open_update((dir_ / "MSGHDR.BBS").string());
  ASSERT_TRUE(other);
  const uint64_t at = 5 * kHeader;
  ASSERT_TRUE(other->lock_range(at, kHeader));
  std::array<std::byte, kHeader> record{};
  ASSERT_EQ(other->read_at(at, record).value_or(0), kHeader);

  ReadMarks marks;
  for (uint32_t r : {4u, 5u, 6u}) add(marks, r);
  std::atomic<pid_t> tid{0};
  std::atomic<bool> done{false};
  std::thread caller([&] {
    tid = static_cast<pid_t>(::syscall(SYS_gettid));
    EXPECT_TRUE(apply(marks));
    done = true;
  });
  while (tid == 0 || (!done && !waiting_in_fcntl(tid))) std::this_thread::yield();
  // The other door's mark: times_read 5 becomes 6.
  record[6] = std::byte{6};
  ASSERT_TRUE(other->write_at(at, record));
  other->unlock_range(at, kHeader);
  caller.join();

  headers_[5 * kHeader + 6] = 6;
  expect_marked({4, 5, 6});
  EXPECT_EQ(slurp(dir_ / "MSGHDR.BBS")[5 * kHeader + 6], 7);
}

}  // namespace
}  // namespace maildoor::bundle
