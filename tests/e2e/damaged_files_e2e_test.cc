// The door on a sample system whose binary files have been cut short or damaged: every run must
// end with one of the door's exit codes and, where one is given, its own message; never a crash,
// a hang or a sanitizer report. docs/robustness.md lists what each case shows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "formats/bbs_config.h"
#include "formats/bbs_users.h"
#include "formats/door_user.h"
#include "formats/hudson.h"
#include "maildoor/core/endings.h"
#include "tests/e2e/sample_board.h"
#include "tests/harness/harness.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using Bbs = SampleBoard;

struct Outcome {
  std::optional<int> code;  // none: still running at the limit, killed
  std::string console;
};

// How long a call may take to reach its question or its end, and then to end: generous, for a
// sanitizer build on a busy machine; a call that gets there sooner goes on at once.
constexpr Millis kCallLimit = 60s;

// One local call: every yes/no question is answered N and the main menu Q, so whatever the flow
// reaches the call ends by itself.
Outcome call(const Bbs& bbs) {
  Session s(bbs.launch());
  if (!s.started()) return {};
  // The question, or the end of a call that asks none: the console closes when the door ends.
  bool asked = s.wait_for_console("(Y/N", kCallLimit);
  (void)s.type_on_console(asked ? "NQ" : "Q");  // fails harmlessly once the door has ended
  auto code = s.wait_exit(kCallLimit);
  return {code, s.console_received()};
}

// An exit code of the door's table, and no report from the sanitizers on the console (where the
// program's standard error goes).
::testing::AssertionResult ends_cleanly(const Outcome& o) {
  if (!o.code) return ::testing::AssertionFailure() << "hung: " << printable(o.console);
  for (const char* report : {"Sanitizer", "runtime error:"}) {
    if (o.console.find(report) != std::string::npos)
      return ::testing::AssertionFailure() << "sanitizer report: " << printable(o.console);
  }
  bool known = std::any_of(std::begin(maildoor::kEndings), std::end(maildoor::kEndings),
                           [&](const auto& e) { return e.code == *o.code; });
  if (!known)
    return ::testing::AssertionFailure()
           << "exit code " << *o.code << " is not the door's: " << printable(o.console);
  return ::testing::AssertionSuccess();
}

// The ending expected of a case: its code and a text that must be on the console.
struct Expect {
  int code;
  const char* text;
};
const Expect kDeclined{0, "(Y/N) ? N"};
const Expect kShortExitInfo{98, "E r r o r  9 8 - 'ExitInfo.BBS' is too short (453 bytes needed)!"};
const Expect kNoMessagesRa{84, "Can't open MESSAGES.RA..."};
const Expect kNoLog{97, "E r r o r  9 7 - Unable to open system log file!"};

void expect_ending(const Outcome& o, const Expect& want) {
  ASSERT_TRUE(ends_cleanly(o));
  EXPECT_EQ(*o.code, want.code) << printable(o.console);
  EXPECT_NE(o.console.find(want.text), std::string::npos) << printable(o.console);
}

// Cuts `rel` at each length in turn, on a fresh system each time.
void cut_at(bool ra, const std::string& rel, const std::vector<size_t>& lengths,
            const std::function<Expect(size_t)>& want) {
  for (size_t len : lengths) {
    SCOPED_TRACE(rel + " cut to " + std::to_string(len));
    Bbs bbs(ra);
    ASSERT_FALSE(bbs.node.empty());
    bbs.cut(rel, len);
    expect_ending(call(bbs), want(len));
  }
}

// 0, 1, every record boundary, the first and last byte inside each record (up to `records`
// records), and size - 1.
std::vector<size_t> record_cuts(size_t record, size_t records, size_t size) {
  std::vector<size_t> out{0, 1};
  for (size_t r = 0; r < records && r * record < size; ++r) {
    for (size_t at : {r * record, r * record + 1, r * record + record - 1})
      if (at < size) out.push_back(at);
  }
  out.push_back(size - 1);
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

TEST(DamagedFilesE2e, ExitInfoCutAnywhereEndsWithCode98) {
  // Before, inside and after the caller's record copy, the record number and the last-read word.
  const std::vector<size_t> cuts{0,   1,   240, 241, 351, 360, 371, 398,
                                 399, 444, 445, 446, 447, 449, 452};
  cut_at(false, "NODE1/EXITINFO.BBS", cuts, [](size_t) { return kShortExitInfo; });
  // The whole file, and a longer one as the BBS writes it, go on to the welcome question.
  Bbs bbs(false);
  bbs.write("NODE1/EXITINFO.BBS", bbs.read("NODE1/EXITINFO.BBS") + std::string(1000, '\xEE'));
  expect_ending(call(bbs), kDeclined);
}

TEST(DamagedFilesE2e, ExitInfoRecordNumberPastUsersBbsReadsAsAnEmptyRecord) {
  for (const char* number : {"\x05\x00", "\xFF\xFF"}) {
    Bbs bbs(false);
    bbs.patch("NODE1/EXITINFO.BBS", 445, std::string(number, 2));
    expect_ending(call(bbs), kDeclined);
  }
}

TEST(DamagedFilesE2e, UsersBbsCutAnywhereReadsTheMissingRecordAsZeros) {
  Bbs probe(false);
  size_t size = probe.read("NODE1/USERS.BBS").size();
  auto cuts = record_cuts(158, 5, size);
  // Inside the caller's record (1): before its flags and its high message read.
  for (size_t at : {158 + 120, 158 + 130, 158 + 131}) cuts.push_back(at);
  cut_at(false, "NODE1/USERS.BBS", cuts, [](size_t) { return kDeclined; });
}

TEST(DamagedFilesE2e, ConfigBbsCutAnywhereCountsTheRestAsZero) {
  Bbs probe(false);
  size_t size = probe.read("NODE1/CONFIG.BBS").size();
  // The address, the NetMail board, the LASTREAD byte, and the area records of areas 1 to 6.
  std::vector<size_t> cuts{0, 1, 598, 599, 603, 624, 625, 805, 806, 1910, size - 1};
  for (size_t n = 0; n < 6; ++n)
    for (size_t at : {size_t{0}, size_t{1}, size_t{18}, size_t{22}, size_t{38}})
      cuts.push_back(1911 + 39 * n + at);
  cut_at(false, "NODE1/CONFIG.BBS", cuts, [](size_t) { return kDeclined; });
}

TEST(DamagedFilesE2e, ConfigRaCutEndsAtTheFirstFileItCanNoLongerFind) {
  Bbs probe(true);
  const std::string cfg = probe.read("RA/CONFIG.RA");
  // Where each path the door needs ends in the sample: message base at 995, system directory at
  // 1056, system log at 1410, each a length byte and its text.
  auto end_of = [&](size_t at) { return at + 1 + static_cast<uint8_t>(cfg[at]); };
  const size_t system_end = end_of(1056), log_end = end_of(1410);
  std::vector<size_t> cuts{0,
                           1,
                           995,
                           996,
                           end_of(995),
                           1056,
                           1057,
                           1060,
                           system_end - 2,
                           system_end - 1,
                           system_end,
                           1178,
                           1186,
                           1410,
                           1411,
                           1412,
                           log_end - 1,
                           log_end,
                           1547,
                           1548,
                           cfg.size() - 1};
  cut_at(true, "RA/CONFIG.RA", cuts, [&](size_t len) {
    // Until the system directory reads "C:\RA" (its backslash is added) MESSAGES.RA is not
    // found there; without a letter of the log path the log cannot be opened. A log path cut
    // inside its text is a shorter name, which the door creates as DOS would.
    if (len + 1 < system_end) return kNoMessagesRa;
    if (len <= 1411) return kNoLog;
    return kDeclined;
  });
}

TEST(DamagedFilesE2e, MessagesRaCutLeavesTheLaterAreasEmpty) {
  cut_at(true, "RA/MESSAGES.RA", record_cuts(128, 6, 200 * 128), [](size_t) { return kDeclined; });
}

TEST(DamagedFilesE2e, DoorUserFileCutAnywhereLooksTheCallerUpInTheWholeRecords) {
  Bbs probe(false);
  cut_at(false, "NODE1/DVN_CONF.SYS",
         record_cuts(formats::kDoorUserSize, 10, probe.read("NODE1/DVN_CONF.SYS").size()),
         [](size_t) { return kDeclined; });
}

TEST(DamagedFilesE2e, MessageBaseCutAnywhereCountsWholeHeadersOnly) {
  Bbs probe(false);
  for (auto [name, record] : {std::pair{"MSGHDR.BBS", formats::kHudsonHeaderSize},
                              std::pair{"MSGTXT.BBS", formats::kHudsonTextBlockSize},
                              std::pair{"MSGTOIDX.BBS", formats::kHudsonToIndexSize}}) {
    std::string rel = std::string("NODE1/") + name;
    cut_at(false, rel, record_cuts(record, 6, probe.read(rel).size()),
           [](size_t) { return kDeclined; });
  }
  // On a RemoteAccess system the base lies in the message-base directory.
  cut_at(true, "MSGBASE/MSGHDR.BBS", {0, 1, 186, 188}, [](size_t) { return kDeclined; });
}

TEST(DamagedFilesE2e, LengthBytesAboveTheirCapacityAreCut) {
  struct Case {
    bool ra;
    const char* file;
    size_t offset;
  };
  for (const Case& c : {
           Case{false, "NODE1/CONFIG.BBS", 1911},  // area 1's name
           Case{false, "NODE1/CONFIG.BBS",
                1911 + formats::kBbsAreaSize * 199},  // area 200's name, the last bytes
           Case{true, "RA/MESSAGES.RA", 0},           // area 1's name
           Case{true, "RA/MESSAGES.RA", formats::kRaMessageAreaSize * 199},  // area 200's name
           Case{false, "NODE1/EXITINFO.BBS", 351},                           // the last-call date
           Case{false, "NODE1/USERS.BBS",
                formats::kBbsUserSize + 110},  // the caller's last-call date
           Case{false, "NODE1/MSGHDR.BBS",
                formats::kHudsonToNameAt},  // to, from, subject of the first
           Case{false, "NODE1/MSGHDR.BBS", formats::kHudsonFromNameAt},
           Case{false, "NODE1/MSGHDR.BBS", formats::kHudsonSubjectAt},
           Case{false, "NODE1/MSGTOIDX.BBS", 0},
           Case{false, "NODE1/MSGTXT.BBS", 0},  // a block's length byte is 0..255 by nature
           // The paths of CONFIG.RA take in the NULs after their text, and end at the first.
           Case{true, "RA/CONFIG.RA", 995},
           Case{true, "RA/CONFIG.RA", 1056},
           Case{true, "RA/CONFIG.RA", 1410},
       }) {
    SCOPED_TRACE(std::string(c.file) + " at " + std::to_string(c.offset));
    Bbs bbs(c.ra);
    bbs.patch(c.file, c.offset, "\xFF");
    expect_ending(call(bbs), kDeclined);
  }
}

TEST(DamagedFilesE2e, HeadersWhoseLinksPointPastTheOtherFiles) {
  // Text blocks past the end of MSGTXT.BBS, a board above 200, and a to-index shorter than the
  // header file: the base still opens and the call goes on.
  Bbs bbs(false);
  for (size_t h = 0; h < 6; ++h) {
    const size_t at = h * formats::kHudsonHeaderSize;
    bbs.patch("NODE1/MSGHDR.BBS", at + formats::kHudsonStartBlockAt,
              "\xF0\xFF\xFF\xFF");  // and count
    bbs.patch("NODE1/MSGHDR.BBS", at + formats::kHudsonBoardAt, "\xFF");
  }
  bbs.cut("NODE1/MSGTOIDX.BBS", formats::kHudsonToIndexSize * 2);
  expect_ending(call(bbs), kDeclined);
}

}  // namespace
}  // namespace e2e
