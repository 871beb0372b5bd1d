/*
 * Checks the names, failure endings and byte sinks behind the bundle's output files. The name
 * tests need no disk, while the others write through DiskBundleFiles or FileSink into a temporary
 * directory and read the result back as raw bytes. A FileSink holds bytes in its buffer, so
 * contents and failures are examined only after a close or the sink's destruction.
 */
#include "maildoor/bundle/bundle_output.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/testing/file_bytes.h"
#include "platform/testing/temp_dir.h"

namespace maildoor::bundle {
namespace {

using platform::testing::slurp;

namespace fs = std::filesystem;

using platform::testing::TempDir;

TEST(BundleNames, NodeCharacterReplacesTheDigit) {
  std::vector<std::pair<BundleFile, std::string>> cases = {
      {BundleFile::messages, "BAT7MAIL.OMV"}, {BundleFile::index, "MAIL7IDX.OMV"},
      {BundleFile::summary, "SUMMARY7.OMV"},  {BundleFile::areas, "AREAS7.OMV"},
      {BundleFile::user, "USER7.OMV"},        {BundleFile::access, "ACCESS7.OMV"}};
  for (auto& [f, name] : cases) EXPECT_EQ(bundle_name(f, '7'), name);
  EXPECT_EQ(bundle_name(BundleFile::messages, '1'), "BAT1MAIL.OMV");
}

// The "5" in the messages text is fixed wording and not the exit code, which is 15. Only the
// summary's failure stays on the local screen.
TEST(BundleNames, CreateFailuresEndWithTheirCodesAndTexts) {
  struct Case {
    BundleFile f;
    int code;
    bool local;
    std::string text;
  };
  std::vector<Case> cases = {
      {BundleFile::messages, 15, false,
       "\r\nE r r o r  5  -  Unable to open 'BAT2MAIL.OMV' for output!\r\n\n"},
      {BundleFile::index, 25, false,
       "Ouch!  I can't seem to create a MAIL2IDX.OMV file for use with the Omvelix...\r\n"},
      {BundleFile::summary, 66, true,
       "*** ERROR *** Unable to Open Output File SUMMARY2.OMV...\r\n\n\r"},
      {BundleFile::areas, 50, false,
       "Ouch!  I can't seem to create a AREAS2.OMV file for use with the Omvelix...\r\n"},
      {BundleFile::user, 75, false,
       "Ouch!  I can't seem to create a USER2.OMV file for use with the Omvelix...\r\n"},
      {BundleFile::access, 98, false,
       "Ouch!  I can't seem to create a ACCESS2.OMV file for use with the Omvelix...\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(exit_code(create_failure_ending(c.f)), c.code);
    EXPECT_EQ(create_failure_is_local(c.f), c.local);
    EXPECT_EQ(create_failure_text(c.f, '2'), c.text);
  }
}

// The temporary directory serves as the current directory, with no drives mapped. An empty
// SysOpOut creates files there, and "OUT\" leads to the directory "out" because DOS names ignore
// case.
TEST(DiskBundleFiles, CreatesInSysOpOutOrHereAndReadsFromHere) {
  TempDir t;
  fs::create_directory(fs::path(t.path()) / "out");
  platform::DosPaths paths({}, t.path());
  { std::ofstream(fs::path(t.path()) / "tarvo.bbs", std::ios::binary) << "hi\r\n"; }

  DiskBundleFiles here(paths, "");
  auto sink = here.create("BAT1MAIL.OMV");
  ASSERT_TRUE(sink);
  std::string big(5000, 'x');
  sink->write("ab");
  sink->write(big);  // more than one piece reaches the file
  EXPECT_EQ(sink->position(), 5002u);
  sink->close();
  EXPECT_FALSE(sink->failed());
  EXPECT_EQ(slurp(fs::path(t.path()) / "BAT1MAIL.OMV"), "ab" + big);
  EXPECT_EQ(here.read("TARVO.BBS"), "hi\r\n");  // found without regard to case
  EXPECT_EQ(here.read("OORIGIN.OMV"), std::nullopt);

  DiskBundleFiles sysop(paths, "OUT\\");
  auto out = sysop.create("USER1.OMV");
  ASSERT_TRUE(out);
  out->write("u");
  out.reset();  // closing on destruction flushes
  EXPECT_EQ(slurp(fs::path(t.path()) / "out" / "USER1.OMV"), "u");

  // A directory that does not exist gives nullptr, which the caller must test before writing.
  DiskBundleFiles missing(paths, "NOWHERE\\");
  EXPECT_EQ(missing.create("USER1.OMV"), nullptr);
}

TEST(FileSink, AFullDiskIsRemembered) {
  // On Linux this device opens normally but refuses every write with a disk-full error, so the
  // failure appears at the flush and not at the creation.
  auto full = platform::File::create("/dev/full");
  if (!full) GTEST_SKIP() << "no /dev/full";
  FileSink sink(std::move(*full));
  sink.write("abc");
  EXPECT_FALSE(sink.failed());  // still in the buffer
  // The three bytes reach the device only here, so a caller that checks failed() before closing
  // would miss the error.
  sink.close();
  EXPECT_TRUE(sink.failed());
}

// Pieces that fill the buffer exactly, pass its end, or are larger than it arrive whole and in
// order, and the position counts what is still in the buffer.
TEST(FileSink, PiecesAcrossTheBufferArriveInOrder) {
  TempDir t;
  const std::string path = (fs::path(t.path()) / "BAT1MAIL.OMV").string();
  auto file = platform::File::create(path);
  ASSERT_TRUE(file);
  FileSink sink(std::move(*file));
  constexpr size_t kSize = FileSink::kBufferSize;
  std::string expected;
  // Writes one piece and keeps the expected text in step, so the position is compared after each
  // piece and not just at the end.
  auto piece = [&](size_t n, char c, bool as_line) {
    const std::string text(n, c);
    if (as_line) {
      sink.write_line(text);
      expected += text + "\r\n";
    } else {
      sink.write(text);
      expected += text;
    }
    EXPECT_EQ(sink.position(), expected.size());
  };
  // Here kSize - 5 bytes and then 3 + 2 with the CR LF make exactly kSize. The "c" line puts 3
  // bytes into the next buffer, and kSize - 4 + 2 more make kSize + 1, so the end falls inside a
  // line's CR LF. The "e" piece is larger than two whole buffers, and the last line is a bare CR
  // LF.
  piece(kSize - 5, 'a', false);
  piece(3, 'b', true);  // ends the buffer exactly
  piece(1, 'c', true);
  piece(kSize - 4, 'd', true);  // passes its end by one
  piece(2 * kSize + 7, 'e', false);
  piece(0, 'f', true);
  sink.close();
  EXPECT_FALSE(sink.failed());
  EXPECT_EQ(slurp(path), expected);
}

// The new text is shorter than the old, so any bytes left from "old contents" would show up behind
// the two bars.
TEST(DiskBundleFiles, CreatingEmptiesAnOldFile) {
  TempDir t;
  platform::DosPaths paths({}, t.path());
  { std::ofstream(fs::path(t.path()) / "AREAS1.OMV") << "old contents"; }
  DiskBundleFiles files(paths, "");
  auto sink = files.create("AREAS1.OMV");
  ASSERT_TRUE(sink);
  sink->write("||");
  sink->close();
  EXPECT_EQ(slurp(fs::path(t.path()) / "AREAS1.OMV"), "||");
}

}  // namespace
}  // namespace maildoor::bundle
