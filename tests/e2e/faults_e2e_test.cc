// Calls that meet faults: the caller hanging up wherever the door waits or sends, an archiver
// that is missing or fails, a node directory where the bundle cannot be written, and a file-size
// limit reached while it is. Each must end with its own code and text, leave no loose bundle
// files and no shared record half-written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "formats/bbs_users.h"
#include "formats/door_user.h"
#include "platform/testing/file_bytes.h"
#include "platform/testing/temp_dir.h"
#include "tests/harness/harness.h"
#include "tests/harness/record_files.h"
#include "tools/sample_messages.h"
#include "tools/sample_system.h"

namespace e2e {
namespace {

using platform::testing::slurp;
using platform::testing::u16;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Names of the loose bundle files that bundle_left looks for in the node directory; a bundle file
// missing from this list would go unnoticed when left behind.
const char* const kBundle[] = {"BAT1MAIL.OMV", "MAIL1IDX.OMV", "SUMMARY1.OMV",
                               "AREAS1.OMV",   "USER1.OMV",    "ACCESS1.OMV"};

// OMV_BIN must be set before any test here runs, because a std::string cannot be built from the
// null pointer getenv returns for an unset variable.
std::string bin_dir() { return std::getenv("OMV_BIN"); }

// A sample board whose caller has saved defaults for every area it may read and all mail new.
class Board {
 public:
  // The caller's pointer, the saved defaults and the message base are all put into sys before
  // write_system lays it out on disk; a later change to sys would not reach the files. A negative
  // `messages` leaves the size of the base to make_messages.
  explicit Board(bool remote, bool defaults = true, int messages = -1)
      : sys(sample::make_system(options(remote))) {
    root = platform::testing::make_temp_dir("faults.");
    sys.users[sys.caller].high_read = 0;
    if (defaults) {
      sample::DoorUser d;
      d.name = sys.users[sys.caller].name;
      d.point = 7;
      // An area whose level equals the caller's is included: at security level 10, an area of
      // level 10 is saved as a default and one of level 11 is not.
      for (const auto& a : sys.areas)
        if (a.read_level <= sys.security_level) d.default_areas.push_back(a.number);
      sys.door_users.push_back(d);
    }
    sys.extras.push_back(sample::hudson_base(messages < 0
                                                 ? sample::make_messages(kSeed, sys)
                                                 : sample::make_messages(kSeed, sys, messages)));
    auto l = sample::write_system(sys, root);
    // A failure here is not fatal to the test, as gtest's ASSERT macros cannot be used in a
    // constructor. The layout then stays empty, and the checks that follow fail in their turn.
    EXPECT_TRUE(l.has_value()) << l.error();
    if (l) layout = *l;
  }
  // Declare the Board before any Session that runs on it, so that the session is destroyed first
  // and the directory is not removed under it.
  ~Board() { fs::remove_all(root); }

  // Static because the constructor calls it to initialise sys, before the other members exist. It
  // asks for no messages, since the constructor adds the base itself through `extras`.
  static sample::Options options(bool remote) {
    sample::Options o;
    o.seed = kSeed;
    o.remote = remote;
    o.new_caller = true;
    o.messages = 0;
    return o;
  }

  Launch launch(CallerLine line = CallerLine::none) const {
    Launch l;
    l.program = bin_dir() + "/maildoor";
    l.cwd = layout.node;
    l.line = line;
    const char* path = std::getenv("PATH");
    l.env = {{"MAILDOOR_DRIVES", layout.drives},
             {"PATH", bin_dir() + ":" + (path != nullptr ? path : "")}};
    l.unset_env = {"KRNODE", "SUPER", "MAILDOOR_CONSOLE", "RA"};
    return l;
  }
  std::string log() const { return slurp(layout.node + "/SYSTEM.LOG"); }
  std::vector<std::string> bundle_left() const {
    std::vector<std::string> out;
    for (const char* name : kBundle)
      if (fs::is_regular_file(layout.node + "/" + name)) out.push_back(name);
    return out;
  }
  // The caller's last-read pointer in EXITINFO.BBS and USERS.BBS.
  std::vector<uint16_t> last_read() const {
    return {u16(slurp(layout.node + "/EXITINFO.BBS"), formats::kExitInfoHighRead),
            u16(slurp(layout.node + "/USERS.BBS"),
                sys.caller * formats::kBbsUserSize + formats::kBbsUserHighRead)};
  }
  std::vector<uint16_t> times_read() const {
    std::vector<formats::HudsonHeader> h;
    EXPECT_TRUE(message_base_sound(layout.msgbase, &h));
    std::vector<uint16_t> out;
    for (const auto& x : h) out.push_back(x.times_read);
    return out;
  }
  // The shared records are whole and decode.
  void expect_records_sound() const {
    EXPECT_TRUE(door_users_sound(layout.system + "/DVN_CONF.SYS"));
    EXPECT_TRUE(message_base_sound(layout.msgbase));
  }

  // The system and its messages share this seed, so a failing case can be repeated on the same
  // board.
  static constexpr uint32_t kSeed = 5;
  sample::System sys;
  sample::Layout layout;
  std::string root;
};

// No report from the sanitizers on the console, where the door's standard error goes.
::testing::AssertionResult no_sanitizer_report(const std::string& console) {
  // The first text is part of names such as AddressSanitizer; the second is how
  // UndefinedBehaviorSanitizer words its reports, which need not contain the first.
  for (const char* report : {"Sanitizer", "runtime error:"})
    if (console.find(report) != std::string::npos)
      return ::testing::AssertionFailure() << printable(console);
  return ::testing::AssertionSuccess();
}

using Script = std::function<::testing::AssertionResult(Session&)>;

// Goes past the list of mail to the caller (which pauses when it shows any) up to `next`.
::testing::AssertionResult past_the_scan(Session& s, std::string_view next) {
  if (auto r = s.wait_for_caller("Scanning message headers..."); !r) return r;
  // Whether the list pauses depends on the mail found, so both outcomes are watched for. Running
  // out of the 20 seconds is no failure in itself: the final wait decides the result.
  for (auto end = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < end;) {
    const std::string& seen = s.caller_received();
    // Only text after the latest heading is searched, so a prompt from earlier in the call cannot
    // be taken for the one awaited.
    size_t from = seen.rfind("Scanning message headers...");
    if (seen.find(next, from) != std::string::npos) break;
    if (seen.find(" to Continue... ", from) != std::string::npos) {
      // Enter is sent once at most; a second one could answer the question that follows the list.
      if (auto r = s.send_as_caller("\r"); !r) return r;
      break;
    }
    (void)s.wait_for_caller("\x1b", 100ms);
  }
  return s.wait_for_caller(next);
}

// Leaves the enclosing function with the failed result, message included, so it works only where
// an AssertionResult is returned. The closing semicolon comes from the place of use, and r_ lives
// inside the if, so repeated steps do not clash.
#define STEP(x) \
  if (auto r_ = (x); !r_) return r_

struct HangUp {
  // Besides labelling the trace, this text is compared in hang_up_at to recognise the countdown
  // case, so the two must be changed together.
  const char* where;
  bool defaults;
  int messages;   // the size of the base; -1: a few in every area
  Script script;  // the call up to the moment of the hang-up
};

// The tests pick cases by index: 0 to 4 before the pack, 5 to 8 inside it, and 9 onwards for the
// transfer and countdown. A case inserted in the middle shifts the later ones into another test
// unless the bounds move too.
const std::vector<HangUp>& hang_ups() {
  static const std::vector<HangUp> cases = {
      {"the welcome question", false, -1,
       [](Session& s) { return s.wait_for_caller("Do you want to use the Dunvane (Y/N) ? "); }},
      {"the scan's output", true, -1,
       [](Session& s) { return s.wait_for_caller("Scanning message headers..."); }},
      {"the default-groups question", true, -1,
       [](Session& s) { return past_the_scan(s, "(Y/N/L) "); }},
      {"the main menu", true, -1,
       [](Session& s) {
         STEP(past_the_scan(s, "(Y/N/L) "));
         STEP(s.send_as_caller("n"));
         return s.wait_for_caller(">uit Dunvane\r\n\n      \x1b[37m");
       }},
      {"the configuration menu", true, -1,
       [](Session& s) {
         STEP(past_the_scan(s, "(Y/N/L) "));
         STEP(s.send_as_caller("n"));
         STEP(s.wait_for_caller(">uit Dunvane\r\n\n      \x1b[37m"));
         STEP(s.send_as_caller("c"));
         return s.wait_for_caller(">ain Dunvane Menu");
       }},
      {"the pack's upload question", true, -1,
       [](Session& s) {
         // Answering y goes straight to the pack, without the main menu; the next case answers n
         // and reaches the same upload question through the menu's p.
         STEP(past_the_scan(s, "(Y/N/L) "));
         STEP(s.send_as_caller("y"));
         return s.wait_for_caller("Response Mailbag to Upload ? (Y/N) ");
       }},
      {"the pack's start question", true, -1,
       [](Session& s) {
         STEP(past_the_scan(s, "(Y/N/L) "));
         STEP(s.send_as_caller("n"));
         STEP(s.wait_for_caller(">uit Dunvane\r\n\n      \x1b[37m"));
         STEP(s.send_as_caller("p"));
         STEP(s.wait_for_caller("Response Mailbag to Upload ? (Y/N) "));
         STEP(s.send_as_caller("n"));
         return s.wait_for_caller("Message # to start");
       }},
      {"the pack scan's output", true, 3000,
       [](Session& s) {
         // The script returns as soon as the column heading appears; the 3000 messages give the
         // scan plenty still to do when the line drops.
         STEP(past_the_scan(s, "(Y/N/L) "));
         STEP(s.send_as_caller("y"));
         STEP(s.wait_for_caller("Response Mailbag to Upload ? (Y/N) "));
         STEP(s.send_as_caller("n"));
         return s.wait_for_caller("Scanned  Select  To_You", 30s);
       }},
      {"the protocol menu", true, -1,
       [](Session& s) {
         STEP(past_the_scan(s, "(Y/N/L) "));
         STEP(s.send_as_caller("y"));
         STEP(s.wait_for_caller("Response Mailbag to Upload ? (Y/N) "));
         STEP(s.send_as_caller("n"));
         return s.wait_for_caller("Enter the first character: ", 30s);
       }},
      {"the transfer", true, -1,
       [](Session& s) {
         STEP(past_the_scan(s, "(Y/N/L) "));
         STEP(s.send_as_caller("y"));
         STEP(s.wait_for_caller("Response Mailbag to Upload ? (Y/N) "));
         STEP(s.send_as_caller("n"));
         STEP(s.wait_for_caller("Enter the first character: ", 30s));
         STEP(s.send_as_caller("z"));
         STEP(s.wait_for_caller("Start the transfer protocol on your end now...\r\n\n"));
         // This is the start of a ZMODEM hex header. The literal is split after \x18 because B, 0
         // and 0 are hex digits and would otherwise be read as part of the escape.
         return s.wait_for_caller(
             "**\x18"
             "B00");  // the sender has begun
       }},
      {"the log-off countdown", true, -1,
       [](Session& s) {
         STEP(past_the_scan(s, "(Y/N/L) "));
         STEP(s.send_as_caller("l"));
         STEP(s.wait_for_caller("Response Mailbag to Upload ? (Y/N) "));
         STEP(s.send_as_caller("n"));
         STEP(s.wait_for_caller("Enter the first character: ", 30s));
         STEP(s.send_as_caller("z"));
         // The directory has to outlive the whole rz run. Its contents are not needed afterwards,
         // since only a completed transfer matters for reaching the countdown.
         platform::testing::TempDir caller_dir;
         if (s.run_as_caller({"rz", "--keep-uppercase"}, caller_dir.path(), 30s) != 0)
           return ::testing::AssertionFailure() << "rz failed";
         return s.wait_for_caller("Auto-disconnect (if no input) in 10 seconds...");
       }},
  };
  return cases;
}

void hang_up_at(const HangUp& c) {
  SCOPED_TRACE(c.where);
  Board b(true, c.defaults, c.messages);
  // Taken before the door starts, as the door may rewrite both files during the call.
  const auto last_read_before = b.last_read();
  Session s(b.launch(CallerLine::socket));
  // A failed ASSERT returns from this helper only, so the loop in the calling test still runs its
  // remaining cases.
  ASSERT_TRUE(c.script(s));
  s.hang_up();
  auto code = s.wait_exit(60s);
  ASSERT_TRUE(code.has_value()) << printable(s.console_received());
  // Any of the three codes is accepted, but the log line checked below must carry the very code
  // the door exited with.
  EXPECT_TRUE(*code == 101 || *code == 102 || *code == 103) << *code;
  EXPECT_TRUE(no_sanitizer_report(s.console_received()));
  EXPECT_NE(b.log().find("DVN ***ERROR*** CODE=" + std::to_string(*code) + " -+- Carrier Lost!"),
            std::string::npos)
      << b.log();
  EXPECT_EQ(b.bundle_left(), std::vector<std::string>{});
  b.expect_records_sound();
  // By the countdown rz has received the mail, so the pointers may rightly have moved. The
  // string_view makes this a comparison of text; two const char pointers would be compared by
  // address.
  if (std::string_view(c.where) != "the log-off countdown") {
    // Nothing was delivered, so nothing moved the caller's pointers.
    EXPECT_EQ(b.last_read(), last_read_before);
  }
}

TEST(FaultsE2e, HangUpBeforeThePack) {
  for (size_t i = 0; i < 5; ++i) hang_up_at(hang_ups()[i]);
}

TEST(FaultsE2e, HangUpInThePack) {
  for (size_t i = 5; i < 9; ++i) hang_up_at(hang_ups()[i]);
}

TEST(FaultsE2e, HangUpInTheTransferAndTheCountdown) {
  // The upper bound is the size of the list, so a case appended at its end is run here without
  // further change.
  for (size_t i = 9; i < hang_ups().size(); ++i) hang_up_at(hang_ups()[i]);
}

// A remote call that accepts the default groups and packs without a reply; the call then ends
// by itself (the door's own ending) or, at the protocol menu, by the caller's Q.
struct PackOutcome {
  // Empty when the door was still running at the limit, which the tests check before they read the
  // value.
  std::optional<int> code;
  std::string caller;
  std::string console;
};

PackOutcome pack_call(Launch l) {
  Session s(std::move(l));
  PackOutcome out;
  // The chain stops at the first step that fails and goes on to wait for the exit. A door that
  // ends early is therefore no failure here; each test judges the code and texts returned.
  if (past_the_scan(s, "(Y/N/L) ") && s.send_as_caller("y") &&
      s.wait_for_caller("Response Mailbag to Upload ? (Y/N) ") && s.send_as_caller("n")) {
    // Either the protocol menu or the door's ending comes next.
    if (s.wait_for_caller("Enter the first character: ", 30s)) (void)s.send_as_caller("q");
  }
  out.code = s.wait_exit(60s);
  // Both texts are copied out because the session ends with this function.
  out.caller = s.caller_received();
  out.console = s.console_received();
  EXPECT_TRUE(no_sanitizer_report(out.console));
  return out;
}

// A PATH holding `extra` first and then the system's own folders, without the door's adapters.
std::string path_without_adapters(const std::string& extra) {
  // The case without an archiver relies on none of these three system folders holding a PKARC.
  return extra + ":/usr/local/bin:/usr/bin:/bin";
}

TEST(FaultsE2e, AMissingOrFailingArchiverIsReportedAndDeliversNothing) {
  struct Case {
    const char* what;
    const char* script;  // a stand-in PKARC, or none: no archiver at all
    const char* said;    // how the SysOp's diagnostic line ends
  };
  for (const Case& c :
       {Case{"missing", nullptr, ": not started: not found through PATH or not executable"},
        Case{"exits 1", "#!/bin/sh\nexit 1\n", ": ended with exit status 1"},
        Case{"exits 0 but writes nothing", "#!/bin/sh\nexit 0\n",
             ": ended with exit status 0 but left no archive SAMPLE_1.AXR"}}) {
    SCOPED_TRACE(c.what);
    Board b(true);
    const auto last_read_before = b.last_read();
    const std::string tools = b.root + "/tools";
    fs::create_directories(tools);
    if (c.script) {
      std::ofstream(tools + "/PKARC") << c.script;
      fs::permissions(tools + "/PKARC", fs::perms::owner_all);
    }
    Launch l = b.launch(CallerLine::socket);
    for (auto& [k, v] : l.env)
      if (k == "PATH") v = path_without_adapters(tools);
    PackOutcome o = pack_call(l);
    ASSERT_TRUE(o.code.has_value()) << printable(o.console);
    // Nothing reached the caller: the code is the one of a pack without messages.
    EXPECT_EQ(*o.code, 0) << printable(o.console);
    EXPECT_NE(o.console.find("**ERROR** Executing external 'PKARC' program - Please inform the "
                             "SysOp!!!"),
              std::string::npos)
        << printable(o.console);
    EXPECT_NE(b.log().find("DVN **ERROR** Executing external program PKARC "), std::string::npos)
        << b.log();
    // The SysOp's diagnostic gives the command and why, on the terminal and in the log.
    for (const auto& [text, start] : {std::pair{o.console, std::string("maildoor: PKARC ")},
                                      std::pair{b.log(), std::string(" DVN diagnostic: PKARC ")}}) {
      size_t at = text.find(start);
      ASSERT_NE(at, std::string::npos) << printable(text);
      EXPECT_EQ(text.substr(text.find('\r', at) - std::strlen(c.said), std::strlen(c.said)), c.said)
          << printable(text.substr(at));
    }
    EXPECT_EQ(b.log().find("**DOWNLOAD**"), std::string::npos) << b.log();
    EXPECT_EQ(o.caller.find("Start the transfer protocol"), std::string::npos);
    EXPECT_EQ(b.last_read(), last_read_before);
    EXPECT_EQ(b.bundle_left(), std::vector<std::string>{});
    b.expect_records_sound();
  }
}

// The launch finds the programs in `tools` before any other.
Launch tools_first(Launch l, const std::string& tools) {
  for (auto& [k, v] : l.env)
    if (k == "PATH") v = tools + ":" + v;
  return l;
}

// Y to pack the default groups and N to the reply question.
::testing::AssertionResult start_the_pack(Session& s) {
  if (auto r = past_the_scan(s, "(Y/N/L) "); !r) return r;
  if (auto r = s.send_as_caller("y"); !r) return r;
  if (auto r = s.wait_for_caller("Response Mailbag to Upload ? (Y/N) "); !r) return r;
  return s.send_as_caller("n");
}

// A bundle that never reached the caller is no delivery: the door user record keeps its counters
// and its last download time, and the BBS is told that no mail was packed. Before this fix the
// record grew by a mailbag and its messages and the door ended with 1 (mail packed).
TEST(FaultsE2e, ABundleNotHandedOverCountsNoDelivery) {
  struct Case {
    const char* what;
    const char* pkarc;  // a stand-in archiver, or none: the door's own
    const char* dsz;    // a stand-in transfer program, or none
    const char* key;    // the answer at the protocol menu
  };
  for (const Case& c :
       {Case{"the archiver fails", "#!/bin/sh\nexit 1\n", nullptr, nullptr},
        Case{"the caller quits at the protocol menu", nullptr, nullptr, "q"},
        Case{"the transfer fails and is not tried again", nullptr, "#!/bin/sh\nexit 1\n", "z"}}) {
    SCOPED_TRACE(c.what);
    Board b(true);
    const std::string users = b.layout.system + "/DVN_CONF.SYS";
    const std::string users_before = slurp(users);
    const std::string tools = b.root + "/tools";
    fs::create_directories(tools);
    for (const auto& [name, script] : {std::pair{"PKARC", c.pkarc}, std::pair{"DSZ", c.dsz}}) {
      if (!script) continue;
      std::ofstream(tools + "/" + name) << script;
      fs::permissions(tools + "/" + name, fs::perms::owner_all);
    }
    Session s(tools_first(b.launch(CallerLine::socket), tools));
    ASSERT_TRUE(start_the_pack(s));
    if (c.key) {
      ASSERT_TRUE(s.wait_for_caller("Enter the first character: "));
      ASSERT_TRUE(s.send_as_caller(c.key));
    }
    if (c.dsz) {
      ASSERT_TRUE(s.wait_for_caller("Select Protocol and Try Again? (Y/n) "));
      ASSERT_TRUE(s.send_as_caller("n"));
    }
    EXPECT_TRUE(s.expect_exit(0));
    EXPECT_TRUE(slurp(users) == users_before) << "DVN_CONF.SYS was written";
    EXPECT_EQ(b.log().find("**DOWNLOAD**"), std::string::npos) << b.log();
    b.expect_records_sound();
  }
}

// The line loses the sender's closing "OO" (here a stand-in sz drops it on its way out), so the
// caller's rz sends its end frame again when it next reads from the line: once the door's next
// question arrives. The door answers the frame as the sender would, rz ends at once, and the
// question is asked once. Before this fix the frame's bytes were answers: the question was asked
// again some 40 times, with bells.
TEST(FaultsE2e, AnEndFrameAfterALostOOIsAnsweredAndTheQuestionIsAskedOnce) {
  Board b(true);
  const std::string tools = b.root + "/tools";
  fs::create_directories(tools);
  // After the sender's own end frame ("**", ZDLE, "B08") every "O" it sends is dropped.
  std::ofstream(tools + "/sz") << R"(#!/bin/sh
/usr/bin/sz "$@" | exec perl -e '
  binmode STDIN; binmode STDOUT; my ($tail, $fin) = ("", 0);
  while (sysread(STDIN, my $buf, 4096)) {
    if ($fin) { $buf =~ s/O//g; }
    else {
      my $all = $tail . $buf; my $at = index($all, "**\x18B08");
      if ($at >= 0) {
        $fin = 1; my $rest = substr($all, $at + 6); $rest =~ s/O//g;
        $buf = substr($all, length($tail), $at + 6 - length($tail)) . $rest;
      }
      $tail = substr($all, -5);
    }
    syswrite(STDOUT, $buf);
  }'
)";
  fs::permissions(tools + "/sz", fs::perms::owner_all);
  Session s(tools_first(b.launch(CallerLine::pty), tools));
  ASSERT_TRUE(start_the_pack(s));
  ASSERT_TRUE(s.wait_for_caller("Enter the first character: "));
  ASSERT_TRUE(s.send_as_caller("z"));
  ASSERT_TRUE(s.wait_for_caller("Start the transfer protocol on your end now...\r\n\n"));
  const fs::path caller_dir = b.root + "/caller";
  fs::create_directories(caller_dir);
  EXPECT_EQ(s.run_as_caller({"rz", "--keep-uppercase"}, caller_dir.string(), 60s), 0);
  ASSERT_TRUE(s.wait_for_console("? (Y/N) "));
  ASSERT_TRUE(s.send_as_caller("y"));
  EXPECT_TRUE(s.expect_exit(1));
  const std::string& console = s.console_received();
  const std::string question = "Do you want to Update your \"Last Message Number Read\"";
  size_t asked = 0;
  for (size_t at = console.find(question); at != std::string::npos;
       at = console.find(question, at + 1))
    ++asked;
  EXPECT_EQ(asked, 1u) << printable(console.substr(console.find(question)));
  EXPECT_EQ(std::distance(fs::directory_iterator(caller_dir), fs::directory_iterator()), 1);
}

TEST(FaultsE2e, ABundleFileThatCannotBeCreatedEndsWithItsCode) {
  struct Case {
    const char* file;  // a directory of this name is in the way
    // Kept apart from the text because the two can differ: the first case exits with 15 while its
    // message says error 5.
    int code;
    const char* text;
    bool local;  // shown on the local screen only
  };
  for (const Case& c : {
           Case{"BAT1MAIL.OMV", 15,
                "\r\nE r r o r  5  -  Unable to open 'BAT1MAIL.OMV' for output!\r\n\n", false},
           Case{"MAIL1IDX.OMV", 25,
                "Ouch!  I can't seem to create a MAIL1IDX.OMV file for use with the Omvelix...\r\n",
                false},
           Case{"SUMMARY1.OMV", 66, "*** ERROR *** Unable to Open Output File SUMMARY1.OMV...",
                true},
       }) {
    SCOPED_TRACE(c.file);
    Board b(true);
    const auto last_read_before = b.last_read();
    // The inner directory keeps the outer one from being empty, so a plain delete of that name
    // fails as well as opening it for output.
    fs::create_directories(b.layout.node + "/" + c.file + "/in the way");
    PackOutcome o = pack_call(b.launch(CallerLine::socket));
    ASSERT_TRUE(o.code.has_value()) << printable(o.console);
    EXPECT_EQ(*o.code, c.code) << printable(o.console);
    if (c.local) {
      EXPECT_NE(o.console.find(c.text), std::string::npos) << printable(o.console);
      // A local message must also be absent from the caller's side, not merely present on the
      // console.
      EXPECT_EQ(o.caller.find(c.text), std::string::npos) << printable(o.caller);
    } else {
      EXPECT_NE(o.caller.find(c.text), std::string::npos) << printable(o.caller);
    }
    EXPECT_EQ(b.log().find("**DOWNLOAD**"), std::string::npos) << b.log();
    EXPECT_EQ(b.last_read(), last_read_before);
    b.expect_records_sound();
  }
}

TEST(FaultsE2e, AFileSizeLimitReachedWhileTheBundleIsWrittenIsAFailure) {
  Board b(true, true, 600);
  const auto last_read_before = b.last_read();
  // Room for every file the door rewrites in place, but not for the bundle's messages.
  const size_t biggest = std::max(fs::file_size(b.layout.msgbase + "/MSGHDR.BBS"),
                                  fs::file_size(b.layout.system + "/DVN_CONF.SYS"));
  // The division rounds down, so the 8 added leaves more than 7 KB of headroom. If the 600 headers
  // of 187 bytes are the larger file, 112200 bytes give 109 + 8 = 117 KB, a limit of 119808 bytes.
  const size_t limit_kb = biggest / 1024 + 8;
  // Guards the premise: with less message text than the limit, the bundle might fit and the test
  // would show nothing.
  ASSERT_GT(fs::file_size(b.layout.msgbase + "/MSGTXT.BBS"), limit_kb * 1024);
  Launch l = b.launch(CallerLine::socket);
  // Run through bash, which counts ulimit -f in 1024-byte units where some other shells use 512.
  // The "_" fills $0 so that "$@" is the door's whole command, and exec puts the door in the
  // shell's place, so the exit code seen is its own.
  l.prefix = {"bash", "-c", "ulimit -f " + std::to_string(limit_kb) + "; exec \"$@\"", "_"};
  PackOutcome o = pack_call(l);
  ASSERT_TRUE(o.code.has_value()) << printable(o.console);
  // The code is 0 here, not the 1 of the archiver cases, so the failure has to be recognised from
  // the console text and the log.
  EXPECT_EQ(*o.code, 0) << printable(o.console);
  EXPECT_NE(o.console.find("**ERROR** Unable to write the mail bundle - Output deleted"),
            std::string::npos)
      << printable(o.console);
  EXPECT_NE(b.log().find("DVN **ERROR** Unable to write the mail bundle\r\n"), std::string::npos)
      << b.log();
  EXPECT_EQ(b.bundle_left(), std::vector<std::string>{});
  EXPECT_EQ(b.log().find("**DOWNLOAD**"), std::string::npos) << b.log();
  EXPECT_EQ(o.caller.find("Start the transfer protocol"), std::string::npos);
  EXPECT_EQ(b.last_read(), last_read_before);
  b.expect_records_sound();
}

}  // namespace
}  // namespace e2e
