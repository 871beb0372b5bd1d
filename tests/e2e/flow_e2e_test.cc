// The door's whole call on a sample board: the welcome, the scan, the default groups, the main
// menu, the configuration and the pack, with what each way out leaves on disk.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "formats/bbs_users.h"
#include "formats/door_user.h"
#include "formats/hudson.h"
#include "platform/testing/file_bytes.h"
#include "platform/testing/temp_dir.h"
#include "tests/harness/harness.h"
#include "tools/sample_messages.h"
#include "tools/sample_system.h"

namespace e2e {
namespace {

using platform::testing::u16;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs the door program as a child process on a freshly written board and plays the person at the
// keyboard or at the far end of the line. Each test adjusts a Board, calls write(), starts a
// Session from launch(), then alternates between waiting for text and sending keys. After the exit
// it reads the board's files back through the Board helpers. Exit codes tell the endings apart: 1
// after a finished pack, 0 after quitting, declining or an empty pack, 255 after Ctrl-C. The three
// names here are the work files whose presence in the node directory means a bundle was left.
const char* const kBundle[] = {"BAT1MAIL.OMV", "MAIL1IDX.OMV", "SUMMARY1.OMV"};

// A sample board written for one test; the test may change the system before write().
class Board {
 public:
  // Only the in-memory system and an empty directory exist after construction. Nothing is on disk
  // until write(), so a test can still change `sys` here and have the change reach the files.
  explicit Board(bool ra = false, bool remote = false)
      : sys(sample::make_system(options(ra, remote))) {
    root = platform::testing::make_temp_dir("flow.");
  }
  // Every test declares its Session after its Board, so the Session is destroyed first and the
  // directory outlives it.
  ~Board() { fs::remove_all(root); }

  // A caller new to the door, on a board whose base each test writes itself.
  static sample::Options options(bool ra, bool remote) {
    // The seed is the one messages() uses, so system and messages are the same on each run.
    // `messages` is 0 because write() supplies the message base itself as an extra.
    sample::Options o;
    o.seed = kSeed;
    o.ra = ra;
    o.remote = remote;
    o.new_caller = true;
    o.messages = 0;
    return o;
  }

  // The caller is an index into `sys.users`, so changing `sys.caller` switches to another user at
  // once. Record offsets in the files are computed from the same index.
  sample::BbsUser& caller() { return sys.users[sys.caller]; }
  // Saved defaults for the caller: every area the caller may read.
  void give_defaults() {
    // Call this before write(), and after any change of `sys.caller`, since the record is saved
    // under the current caller's name. An area is included when its read level is at or below the
    // system's security level: at level 10, areas of level 5 and 10 go in and one of level 20
    // stays out.
    sample::DoorUser d;
    d.name = caller().name;
    d.point = 7;
    for (const auto& a : sys.areas)
      if (a.read_level <= sys.security_level) d.default_areas.push_back(a.number);
    sys.door_users.push_back(d);
  }
  // The messages the board will hold; the highest number is their count.
  std::vector<sample::HudsonMessage>& messages() {
    // The messages are made on the first call from `sys` as it is then, so changes that should
    // shape them must come earlier. Later calls return the same vector, which keeps a count taken
    // by a test equal to what write() puts on disk.
    if (messages_.empty()) messages_ = sample::make_messages(kSeed, sys);
    return messages_;
  }
  // Call this once per board, because each call appends another message base to the extras. It
  // returns void because ASSERT_TRUE can only be used in a function without a result.
  void write() {
    sys.extras.push_back(sample::hudson_base(messages()));
    auto l = sample::write_system(sys, root);
    ASSERT_TRUE(l.has_value()) << l.error();
    layout = *l;
  }
  // Needs write() first, since the working directory and the drive map come from `layout`. OMV_BIN
  // must be set in the environment, while a missing PATH is tolerated.
  Launch launch(CallerLine line = CallerLine::none) const {
    Launch l;
    l.program = std::string(std::getenv("OMV_BIN")) + "/maildoor";
    l.cwd = layout.node;
    l.line = line;
    // The archivers and the transfer program are the adapters beside the door.
    const char* path = std::getenv("PATH");
    // The program directory stands first in PATH, so its adapters are found before installed
    // programs of the same name.
    l.env = {{"MAILDOOR_DRIVES", layout.drives},
             {"PATH", std::string(std::getenv("OMV_BIN")) + ":" + (path != nullptr ? path : "")}};
    // These are removed so that the settings of whoever runs the tests cannot change the door's
    // behaviour. RA is handled below: set on a board of that kind, removed on the other.
    l.unset_env = {"KRNODE", "SUPER", "MAILDOOR_CONSOLE"};
    if (sys.ra)
      l.env.emplace_back("RA", layout.ra);
    else
      l.unset_env.push_back("RA");
    return l;
  }
  static std::string read(const std::string& path) { return platform::testing::slurp(path); }
  // One remaining file is enough for true, so a false result proves that all three are gone.
  bool bundle_left() const {
    for (const char* name : kBundle)
      if (fs::exists(layout.node + "/" + name)) return true;
    return false;
  }
  // Gives one counter per message header, in file order, so lists taken before and after a call
  // can be compared by position. A missing remainder at the end of the file is not read as a
  // record: the loop stops when fewer than a full header's bytes are left.
  std::vector<uint16_t> times_read() const {
    std::string b = read(layout.msgbase + "/MSGHDR.BBS");
    std::vector<uint16_t> out;
    for (size_t i = 0; i + formats::kHudsonHeaderSize <= b.size(); i += formats::kHudsonHeaderSize)
      out.push_back(u16(b, i + formats::kHudsonTimesReadAt));
    return out;
  }
  // The caller's record in DVN_CONF.SYS.
  std::optional<formats::DoorUserRecord> door_record() {
    // Walks the file in fixed-size records and returns the first whose decoded name equals the
    // caller's name in upper case. Records that do not decode are skipped, and a caller without a
    // record gives nullopt.
    std::string f = read(layout.system + "/DVN_CONF.SYS");
    std::string name = caller().name;
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char above 127 can have.
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (size_t at = 0; at + formats::kDoorUserSize <= f.size(); at += formats::kDoorUserSize) {
      auto r = formats::decode_door_user(
          std::as_bytes(std::span<const char>(f.data() + at, formats::kDoorUserSize)));
      if (r && r->name == name) return *r;
    }
    return std::nullopt;
  }
  // The caller's last-read pointer in EXITINFO.BBS, USERS.BBS and every area of LASTREAD.BBS.
  std::vector<uint16_t> last_read() const {
    // The order is fixed: element 0 is the exit information, element 1 the user record, then one
    // entry per area. In LASTREAD.BBS each pointer takes two bytes, so area index 3 lies 6 bytes
    // into the caller's record.
    std::vector<uint16_t> out;
    out.push_back(u16(read(layout.node + "/EXITINFO.BBS"), formats::kExitInfoHighRead));
    out.push_back(u16(read(layout.system + "/USERS.BBS"),
                      sys.caller * formats::kBbsUserSize + formats::kBbsUserHighRead));
    std::string lr = read(layout.msgbase + "/LASTREAD.BBS");
    for (size_t a = 0; a < formats::kLastReadAreas; ++a)
      out.push_back(u16(lr, sys.caller * formats::kLastReadSize + 2 * a));
    return out;
  }

  static constexpr uint32_t kSeed = 5;
  sample::System sys;
  sample::Layout layout;
  std::string root;

 private:
  std::vector<sample::HudsonMessage> messages_;
};

// Goes past the list of mail addressed to the caller, which waits for ENTER when it shows any,
// up to `next`.
::testing::AssertionResult past_the_scan(Session& s, std::string_view next) {
  constexpr std::string_view kScan = "Scanning message headers...";
  constexpr std::string_view kPause = " to Continue... ";
  // The scan heading has to appear first, because the loop below searches only from its last
  // occurrence. Text shown before the scan therefore cannot pass for the pause or for `next`.
  if (auto r = s.wait_for_console(kScan); !r) return r;
  const auto deadline = std::chrono::steady_clock::now() + kDefaultLimit;
  // Which of the two texts comes depends on whether mail was listed, so the loop polls for both
  // instead of waiting for one. The pause is tested first, because the door goes no further until
  // ENTER is typed.
  while (std::chrono::steady_clock::now() < deadline) {
    const std::string& seen = s.console_received();
    size_t from = seen.rfind(kScan);
    size_t pause = seen.find(kPause, from);
    if (pause != std::string::npos) {
      if (auto r = s.type_on_console("\r"); !r) return r;
      return s.wait_for_console(next);
    }
    if (seen.find(next, from) != std::string::npos) return s.wait_for_console(next);
    std::this_thread::sleep_for(20ms);
  }
  // Time is already used up here, so this wait has a zero limit and serves to give the result for
  // `next`.
  return s.wait_for_console(next, 0ms);
}

// Takes the number that follows `text` on the console.
long number_after(Session& s, std::string_view text) {
  // The last occurrence counts, so a repeated text yields its newest number. After "Total is ",
  // the output "Total is 57 messages" gives 57. The result is -1 when the text is absent and 0
  // when no digits follow it.
  const std::string& seen = s.console_received();
  size_t at = seen.rfind(text);
  return at == std::string::npos ? -1 : std::strtol(seen.c_str() + at + text.size(), nullptr, 10);
}

TEST(FlowE2e, NewCallerIsWelcomedByFlavourAndDeclining) {
  struct Case {
    bool ra;
    bool super;
    const char* name;
    const char* tag;
  };
  // The board kind and the SUPER variable each select a different product name and tag; the plain
  // board without SUPER gives the first.
  for (const Case& c : {Case{false, false, "Dunvane", "DVN"}, Case{true, false, "Morvane", "MVN"},
                        Case{false, true, "Kelvane", "KVN"}}) {
    SCOPED_TRACE(c.name);
    Board b(c.ra);
    b.write();
    Launch l = b.launch();
    if (c.super) {
      // launch() lists SUPER among the variables to remove, so it is taken off that list before
      // being set.
      std::erase(l.unset_env, "SUPER");
      l.env.emplace_back("SUPER", "1");
    }
    Session s(l);
    const std::string first = b.caller().name.substr(0, b.caller().name.find(' '));
    // A caller new to the door is not told a point number.
    EXPECT_TRUE(s.wait_for_console(std::string(">> ") + c.name + " 1.40 << - Welcome, " + first +
                                   "!\r\n\n"));
    EXPECT_TRUE(
        s.wait_for_console(std::string(c.name) + " (" + c.tag + ") allows you to download\r\n"));
    EXPECT_TRUE(s.wait_for_console(std::string("Do you want to use the ") + c.name + " (Y/N) ? "));
    ASSERT_TRUE(s.type_on_console("n"));
    EXPECT_TRUE(s.expect_exit(0));
    EXPECT_FALSE(b.bundle_left());
  }
}

TEST(FlowE2e, TheWelcomeQuestionFollowsTheArgumentRule) {
  struct Case {
    const char* what;
    bool sysop;
    bool arguments;
    bool asked;
  };
  for (const Case& c : {Case{"caller with defaults, no arguments", false, false, false},
                        Case{"caller with defaults, an argument", false, true, true},
                        Case{"SysOp, an argument", true, true, false}}) {
    SCOPED_TRACE(c.what);
    Board b;
    // Record 0 is the SysOp's. The switch has to precede give_defaults(), which saves the defaults
    // under the current caller's name.
    if (c.sysop) b.sys.caller = 0;
    b.give_defaults();
    b.write();
    Launch l = b.launch();
    if (c.arguments) l.args = {"/X"};
    Session s(l);
    if (c.asked) {
      EXPECT_TRUE(s.wait_for_console("Do you want to use the Dunvane (Y/N) ? "));
      ASSERT_TRUE(s.type_on_console("n"));
      EXPECT_TRUE(s.wait_for_console("N\r\n"));
      EXPECT_TRUE(s.expect_exit(0));
      EXPECT_FALSE(b.bundle_left());
    } else {
      EXPECT_TRUE(s.wait_for_console("DVN Fast Access...\r\n\n"));
      ASSERT_TRUE(past_the_scan(s, "(Y/N/L) "));
      ASSERT_TRUE(s.type_on_console("\x03"));
      EXPECT_TRUE(s.expect_exit(255));
      // Checked after the exit, when the output is complete. The default groups question ends in
      // "(Y/N/L) ", which does not contain the searched text, so a match could only come from
      // another question.
      EXPECT_EQ(s.console_received().find("(Y/N) ?"), std::string::npos);
    }
  }
}

TEST(FlowE2e, NewCallerStartsAtTheMarkAndPacksAfterChoosingAreas) {
  Board b;
  // With the pointer at 0 the first new message is number 1, which the introduction must report.
  b.caller().high_read = 0;
  b.write();
  Session s(b.launch());
  ASSERT_TRUE(s.wait_for_console("Mesg[80%] = "));
  ASSERT_TRUE(s.wait_for_console("New Messages for you Start at 1\r\n"));
  const long mark = number_after(s, "Mesg[80%] = ");
  // The mark must differ from 1, or the later check of the default start could not show that the
  // start had moved.
  ASSERT_GT(mark, 1);
  ASSERT_TRUE(s.wait_for_console("(Y/N) ? "));
  ASSERT_TRUE(s.type_on_console("y"));
  ASSERT_TRUE(past_the_scan(s, ">uit Dunvane\r\n"));
  // Without saved defaults the menu has no pack, and the key gets the bell.
  EXPECT_EQ(s.console_received().find(">ack Messages"), std::string::npos);
  // Two keys are sent together: the refused P yields the bell and C then opens the configuration,
  // so the expected text is the bell directly followed by "Configure".
  ASSERT_TRUE(s.type_on_console("pc"));
  ASSERT_TRUE(s.wait_for_console("\aConfigure\r\n"));
  ASSERT_TRUE(s.wait_for_console(">ain Dunvane Menu"));
  ASSERT_TRUE(s.type_on_console("a"));
  ASSERT_TRUE(s.wait_for_console("Select Only from Groups with New Mail? (Y/N) "));
  ASSERT_TRUE(s.type_on_console("n"));
  for (size_t i = 1; i < b.sys.areas.size(); ++i) {  // the last area is closed to the caller
    ASSERT_TRUE(s.wait_for_console("(Y/N/?) ? "));
    ASSERT_TRUE(s.type_on_console("y"));
  }
  ASSERT_TRUE(s.wait_for_console("as your \"default\"? (Y/N) "));
  ASSERT_TRUE(s.type_on_console("y"));
  ASSERT_TRUE(s.wait_for_console("You have been assigned point # "));
  const long point = number_after(s, "You have been assigned point # ");
  ASSERT_TRUE(s.wait_for_console(">ain Dunvane Menu"));
  ASSERT_TRUE(s.type_on_console("m"));
  ASSERT_TRUE(s.wait_for_console(">ack Messages for Download"));
  ASSERT_TRUE(s.type_on_console("p"));
  // The introduction's Y moved the start up to the 80% mark.
  ASSERT_TRUE(s.wait_for_console("(Default: " + std::to_string(mark) + ") "));
  ASSERT_TRUE(s.type_on_console("\r"));
  ASSERT_TRUE(s.wait_for_console("(Y/N) "));
  ASSERT_TRUE(s.type_on_console("y"));
  EXPECT_TRUE(s.expect_exit(1));
  // The status bar drawn after the pack shows the point just assigned.
  EXPECT_NE(s.console_received().find("Point #" + std::to_string(point) + " "), std::string::npos);
  auto rec = b.door_record();
  ASSERT_TRUE(rec.has_value());
  EXPECT_TRUE(formats::has_saved_defaults(*rec));
  // The point number read from the screen must be the one stored on disk.
  EXPECT_EQ(rec->point, point);
  EXPECT_EQ(rec->mailbags_downloaded, 1);
  EXPECT_FALSE(b.bundle_left());
}

TEST(FlowE2e, RemoteCallerWithoutDefaultsHasOnlyConfigureAndQuit) {
  Board b(false, true);
  b.write();
  Session s(b.launch(CallerLine::socket));
  ASSERT_TRUE(s.wait_for_caller("(Y/N) ? "));
  ASSERT_TRUE(s.send_as_caller("y"));
  ASSERT_TRUE(past_the_scan(s, ">uit Dunvane"));
  // The match covers the colour codes and both entries in one piece, so an extra menu entry
  // between or after them would break it.
  ASSERT_TRUE(
      s.wait_for_caller("\x1b[33m\x1b[40m\r\n\n      <\x1b[35mC\x1b[33m>onfigure Areas and "
                        "Protocol\r\n      <\x1b[35mQ\x1b[33m>uit Dunvane\r\n\n      \x1b[37m"));
  // P and X are both unknown to this menu, hence two bells before Q is echoed as "Quit!".
  ASSERT_TRUE(s.send_as_caller("pxq"));
  EXPECT_TRUE(s.wait_for_caller("\a\aQuit!\r\n"));
  EXPECT_TRUE(s.expect_exit(0));
  EXPECT_FALSE(b.bundle_left());
}

TEST(FlowE2e, AcceptedDefaultsPackStraightAwayAndMoveTheLastRead) {
  Board b;
  b.caller().high_read = 0;
  b.give_defaults();
  b.write();
  const auto high = static_cast<uint16_t>(b.messages().size());
  // Taken after write() and before the door starts, as the baseline for counting what the pack
  // marks.
  const auto read_before = b.times_read();
  Session s(b.launch());
  ASSERT_TRUE(past_the_scan(s, " messages with Default Groups - Proceed? [& Logoff?] (Y/N/L) "));
  ASSERT_TRUE(s.type_on_console("y"));
  ASSERT_TRUE(s.wait_for_console("YES!\r\n"));
  ASSERT_TRUE(s.wait_for_console("Pack Mail for Download\r\n"));
  ASSERT_TRUE(s.wait_for_console("Total is "));
  const long packed = number_after(s, "Total is ");
  ASSERT_TRUE(s.wait_for_console("Read\" to " + std::to_string(high) + " ? (Y/N) "));
  ASSERT_TRUE(s.type_on_console("y"));
  EXPECT_TRUE(s.expect_exit(1));
  // Neither the menu nor the start question came between.
  EXPECT_EQ(s.console_received().find(">onfigure Areas"), std::string::npos);
  EXPECT_EQ(s.console_received().find("Message # to start"), std::string::npos);

  ASSERT_GT(packed, 0);
  const auto read_after = b.times_read();
  ASSERT_EQ(read_after.size(), read_before.size());
  long marked = 0;
  // Adds up the growth of all counters. If they go from 0, 2, 0 to 1, 2, 1, the sum is 2, which
  // must equal the total the door announced. The size check above keeps both lists in step.
  for (size_t i = 0; i < read_after.size(); ++i) marked += read_after[i] - read_before[i];
  EXPECT_EQ(marked, packed);
  auto rec = b.door_record();
  ASSERT_TRUE(rec.has_value());
  EXPECT_EQ(rec->messages_downloaded, static_cast<uint32_t>(packed));
  EXPECT_EQ(rec->mailbags_downloaded, 1);
  EXPECT_NE(rec->last_download_time, 0u);
  // Every stored pointer must hold the highest message number: the two single ones and one for
  // each area.
  EXPECT_EQ(b.last_read(), std::vector<uint16_t>(2 + formats::kLastReadAreas, high));
  EXPECT_FALSE(b.bundle_left());
}

TEST(FlowE2e, APackThatFindsNothingLeavesNothing) {
  Board b;
  b.give_defaults();
  // The pointer is set to the last message number, so no message is newer. Calling messages() here
  // also fixes the set that write() stores.
  b.caller().high_read = static_cast<uint16_t>(b.messages().size());
  b.write();
  const std::string user_file = Board::read(b.layout.system + "/DVN_CONF.SYS");
  Session s(b.launch());
  ASSERT_TRUE(past_the_scan(s, "0 messages with Default Groups - Proceed? "));
  ASSERT_TRUE(s.type_on_console("y"));
  EXPECT_TRUE(s.wait_for_console("You didn't read any messages - Output deleted"));
  EXPECT_TRUE(s.expect_exit(0));
  EXPECT_FALSE(b.bundle_left());
  // The user file must be byte for byte the same, so an empty pack counts as no download.
  EXPECT_EQ(Board::read(b.layout.system + "/DVN_CONF.SYS"), user_file);
}

TEST(FlowE2e, DefaultGroupsQuestionOnARemoteCall) {
  struct Case {
    const char* what;
    bool no_logoff;
    const char* keys;
    const char* answer;  // what the caller gets after the question
    int code;
  };
  for (const Case& c : {
           // X is not an answer to the question and rings the bell, then N is accepted, so "xN"
           // produces the bell followed by "No".
           Case{"N goes to the menu", false, "xN", "\aNo\r", 0},
           Case{"Ctrl-C ends at once", false, "\x03", "", 255},
           Case{"L without log-off counts as Y", true, "L", "YES!\r\n\n", 255},
       }) {
    SCOPED_TRACE(c.what);
    Board b(false, true);
    b.give_defaults();
    if (c.no_logoff) b.sys.setup_lines.push_back("NoLogOff");
    b.write();
    Session s(b.launch(CallerLine::socket));
    const std::string question = c.no_logoff ? "Proceed? (Y/N) " : "Proceed? [& Logoff?] (Y/N/L) ";
    ASSERT_TRUE(past_the_scan(s, question));
    ASSERT_TRUE(s.wait_for_caller(question));
    ASSERT_TRUE(s.send_as_caller(c.keys));
    // The expected exit code also selects the path: 0 means the menu is reached, while the plain
    // Ctrl-C case skips both branches and goes straight to the exit check.
    if (c.code == 0) {
      // The menu of a remote caller with defaults, then the bell for a key it does not know.
      ASSERT_TRUE(s.wait_for_caller(std::string(c.answer) + "\n\n\r\n\x1b[44m\x1b[36m"));
      ASSERT_TRUE(
          s.wait_for_caller("P\x1b[33m>ack Messages for Download\r\n      <\x1b[35m"
                            "U\x1b[33m>pload Your Response Mailbag\r\n\n      <\x1b[35m"
                            "Q\x1b[33m>uit Dunvane\r\n\n      \x1b[37m"));
      ASSERT_TRUE(s.send_as_caller("xq"));
      EXPECT_TRUE(s.wait_for_caller("\aQuit!\r\n"));
    } else if (c.no_logoff) {
      EXPECT_TRUE(s.wait_for_caller(std::string(c.answer) + "\x1b[37mPack Mail for Download\r\n"));
      // Ctrl-C is accepted at the pack's first question too.
      ASSERT_TRUE(s.wait_for_caller("Response Mailbag to Upload ? (Y/N) "));
      ASSERT_TRUE(s.send_as_caller("\x03"));
    }
    EXPECT_TRUE(s.expect_exit(c.code));
    // Only the orderly ending cleans up: Ctrl-C leaves the bundle's files.
    EXPECT_EQ(b.bundle_left(), c.code == 255);
  }
}

TEST(FlowE2e, LogOffAfterThePackIsCancelledByAKey) {
  Board b(false, true);
  b.caller().high_read = 0;
  b.give_defaults();
  b.write();
  const auto high = static_cast<uint16_t>(b.messages().size());
  Session s(b.launch(CallerLine::socket));
  ASSERT_TRUE(past_the_scan(s, "(Y/N/L) "));
  ASSERT_TRUE(s.send_as_caller("l"));
  ASSERT_TRUE(s.wait_for_caller("Bye!\r\n\n"));
  ASSERT_TRUE(s.wait_for_caller("Response Mailbag to Upload ? (Y/N) "));
  ASSERT_TRUE(s.send_as_caller("n"));
  // The caller takes the mailbag with its own Zmodem receiver.
  ASSERT_TRUE(s.wait_for_caller("Enter the first character: "));
  ASSERT_TRUE(s.send_as_caller("z"));
  platform::testing::TempDir caller_dir;
  // The receiver runs in a directory of its own, outside the board, and must finish with status 0
  // within 30 seconds.
  EXPECT_EQ(s.run_as_caller({"rz", "--keep-uppercase"}, caller_dir.path(), 30s), 0);
  // Logging off takes the last-read update without asking.
  ASSERT_TRUE(s.wait_for_caller("\"Last Message Number Read\" for You has been Updated to " +
                                std::to_string(high)));
  ASSERT_TRUE(s.wait_for_caller("Auto-disconnect (if no input) in 10 seconds..."));
  // Any input during the countdown should stop the disconnect; a space is used here. The exit code
  // is still 1, because the pack was already complete.
  ASSERT_TRUE(s.send_as_caller(" "));
  EXPECT_TRUE(s.wait_for_caller("> Logoff Cancelled <"));
  EXPECT_TRUE(s.expect_exit(1));
  EXPECT_EQ(b.last_read()[0], high);
}

}  // namespace
}  // namespace e2e
