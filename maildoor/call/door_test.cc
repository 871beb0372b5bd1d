// The console, input, log and start-up of a call, on a fake line, console and clock.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "maildoor/call/caller.h"
#include "maildoor/call/end_call.h"
#include "maildoor/call/fossil.h"
#include "maildoor/call/input.h"
#include "maildoor/call/output.h"
#include "maildoor/call/question.h"
#include "maildoor/call/start_call.h"
#include "maildoor/call/system_log.h"
#include "maildoor/testing/door_fixture.h"
#include "platform/clock.h"
#include "platform/files/dos_paths.h"
#include "platform/testing/fake_console.h"
#include "platform/testing/fake_line.h"
#include "platform/testing/file_bytes.h"
#include "platform/testing/temp_dir.h"

namespace maildoor {
namespace {

namespace fs = std::filesystem;

class DoorTest : public door_testing::DoorFixture<> {
 protected:
  // The directory is made before anything else, because the base fixture's DOS paths need it and a
  // base is constructed before dir_.
  DoorTest() : DoorTest(make_dir()) {}
  // The base copies the name out of dir before the move into dir_ empties it; construction order
  // guarantees this.
  explicit DoorTest(std::string dir)
      : DoorFixture(platform::DosPaths({}, dir)), dir_(std::move(dir)) {
    // The seconds show only in the RemoteAccess log layout, which expects 14:07:09.
    clock_.local.tm_sec = 9;
    door_.call.caller_name = "Joe Caller";
    // Ports count from zero, so this is COM2, as the start-up test expects on the screen.
    door_.call.port = 1;
    door_.call.baud = 2400;
  }
  ~DoorTest() override { fs::remove_all(dir_); }

  static std::string make_dir() { return platform::testing::make_temp_dir("door."); }
  void touch(const std::string& name, const std::string& content = "x") {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << content;
  }
  bool exists(const std::string& name) { return fs::exists(dir_ + "/" + name); }
  std::string file(const std::string& name) { return platform::testing::slurp(dir_ + "/" + name); }
  std::string row(int r) { return console_.screen().row_text(r); }
  // Opens the log by its host path, without the path search and error ending of open_system_log.
  void open_log() { caller().log.open(dir_ + "/SYSTEM.LOG"); }

  std::string dir_;
};

TEST_F(DoorTest, TextGoesToTheCallerAndTheScreenUnchanged) {
  send_text(caller(), "Hello\r\n\x1b[1mthere\a");
  EXPECT_EQ(to_caller(), "Hello\r\n\x1b[1mthere\a");
  EXPECT_EQ(row(1).substr(0, 6), "Hello ");
  // The escape sequence and the bell reach the caller as bytes but take up no cells on the screen.
  EXPECT_EQ(row(2).substr(0, 6), "there ");
  send_colour(caller(), 33);
  EXPECT_EQ(to_caller().substr(to_caller().size() - 5), "\x1b[33m");
  send_text(caller(), std::string_view("ab\0cd", 5));  // a zero ends the text
  EXPECT_TRUE(to_caller().ends_with("ab"));
}

TEST_F(DoorTest, MarkedTextsSendTheirColoursOnlyToAnAnsiCaller) {
  const std::string_view marked = "<[35]A[33]>reas [0;1;5]7[] [x] [& Logoff?] [12";
  // Only brackets holding numbers split by semicolons are colour marks. Empty brackets, other text
  // and the unclosed "[12" at the end must come through as they stand for both kinds of caller.
  send_marked(caller(), marked);
  EXPECT_EQ(to_caller(), "<A>reas 7[] [x] [& Logoff?] [12");
  caller().call.ansi = true;
  send_marked(caller(), marked);
  EXPECT_TRUE(to_caller().ends_with("<\x1b[35mA\x1b[33m>reas \x1b[0;1;5m7[] [x] [& Logoff?] [12"));
}

TEST_F(DoorTest, AKeyQuestionTakesOnlyItsKeys) {
  // The x is refused with a bell and handed to the callback already upper-cased; the y then
  // answers as Y. The question mark and the n stay on the line for the next question.
  line_.arrive("xy?n");
  std::string others;
  EXPECT_EQ(ask_key(caller(), {.keys = "NY"}, [&](uint8_t k) { others += static_cast<char>(k); }),
            'Y');
  EXPECT_EQ(others, "X");
  EXPECT_EQ(to_caller(), "\a");
  EXPECT_EQ(ask_key(caller(), {.keys = "N", .bell = false}), 'N');  // the ? passes unheard
  EXPECT_EQ(to_caller(), "\a");
  line_.arrive("\x03");
  // Listed among the keys, Ctrl-C is an ordinary answer; with ctrl_c_ends, as in the last check
  // below, it ends the call with code 255 instead.
  EXPECT_EQ(ask_key(caller(), {.keys = std::string_view("Y\x03", 2)}), kCtrlC);
  console_.push_key({0, 0x3B});         // F1
  EXPECT_EQ(ask_key(caller(), {}), 0);  // without keys any key answers
  line_.arrive("\x03");
  EXPECT_EQ(ended([&] { ask_key(caller(), {.keys = "Y", .ctrl_c_ends = true}); }), 255);
}

TEST_F(DoorTest, LocalCallSendsNothingToTheLine) {
  // The screen still shows the text, so only the line side is switched off by a local call.
  make_local();
  send_text(caller(), "Local only\r\n");
  EXPECT_EQ(to_caller(), "");
  EXPECT_EQ(row(1).substr(0, 10), "Local only");
}

TEST_F(DoorTest, CarrierLossWhileSendingEndsWithItsCode) {
  open_log();
  touch("BAT1MAIL.OMV");
  touch("summary1.omv");
  // Six characters are sent, so the carrier goes partway through the text, which gives 101. The
  // later send starts with no carrier and gives 102.
  line_.drop_carrier_after_sends(3);
  EXPECT_EQ(ended([&] { send_text(caller(), "abcdef"); }), 101);
  EXPECT_EQ(file("SYSTEM.LOG"), "05-Mar-01 14:07  DVN ***ERROR*** CODE=101 -+- Carrier Lost!\r\n");
  // The clean-up finds the bundle files whether their names are in upper or lower case, and it
  // closes the log too.
  EXPECT_FALSE(exists("BAT1MAIL.OMV"));
  EXPECT_FALSE(exists("summary1.omv"));
  EXPECT_FALSE(caller().log.is_open());

  line_.set_carrier(false);
  EXPECT_EQ(ended([&] { send_text(caller(), "x"); }), 102);
}

TEST_F(DoorTest, CarrierLossWhileWaitingIsCode103) {
  open_log();
  // The flavour decides the tag in the log line: MVN here, DVN in the tests that leave the
  // fixture's flavour alone.
  caller().call.flavour = Flavour::Morvane;
  touch("MAIL1IDX.OMV");
  line_.set_carrier(false);
  EXPECT_EQ(ended([&] { wait_key(caller()); }), 103);
  EXPECT_NE(row(3).find("***ERROR*** CODE=103 -+- Carrier Lost!"), std::string::npos);
  EXPECT_EQ(file("SYSTEM.LOG"), "05-Mar-01 14:07  MVN ***ERROR*** CODE=103 -+- Carrier Lost!\r\n");
  EXPECT_FALSE(exists("MAIL1IDX.OMV"));
}

TEST_F(DoorTest, SysOpOutKeepsTheBundle) {
  touch("BAT1MAIL.OMV");
  // Any text in SysOpOut will do here. The ending is the same 103 that deletes the bundle in the
  // test above, so this setting alone makes the difference.
  state().settings.SysOpOut = "C:\\OUT";
  line_.set_carrier(false);
  EXPECT_EQ(ended([&] { wait_key(caller()); }), 103);
  EXPECT_TRUE(exists("BAT1MAIL.OMV"));
}

TEST_F(DoorTest, LocalKeyComesBeforeTheCallersAndGetKeyUpperCases) {
  // The caller's key arrives first, yet the local one is returned first. wait_key leaves its case
  // alone, while get_key turns the waiting z into Z.
  line_.arrive("z");
  console_.push_key({'q', 0x10});
  KeyResult k = wait_key(caller());
  EXPECT_EQ(k.ch, 'q');
  EXPECT_EQ(k.scan, 0x10);
  EXPECT_EQ(k.source, KeySource::Local);
  EXPECT_EQ(get_key(caller()), 'Z');
  console_.push_key({0, 0x3B});  // F1
  EXPECT_EQ(wait_key(caller()).scan, 0x3B);
  line_.arrive("\xe9");
  EXPECT_EQ(get_key(caller()), 0xE9);  // only ASCII letters are upper-cased
}

TEST_F(DoorTest, SilenceWarnsOnceThenTimesOut) {
  open_log();
  // The tick counter starts again at midnight, 100 ticks after this start, so a wait of 3279 ticks
  // ends at 3279 - 100 = 3179. A plain subtraction of start from now would go wrong here.
  clock_.now = platform::kTicksPerDay - 100;  // across midnight
  int code = ended([&] { wait_key(caller()); });
  EXPECT_EQ(code, 69);
  // The whole output is compared, so a second warning during the silence would fail the test.
  EXPECT_EQ(to_caller(), "\a\a\a\a\n\r\r***ERROR*** -=> Input Timed Out!\r\n\a");
  EXPECT_EQ(file("SYSTEM.LOG"), "05-Mar-01 14:07  DVN ***ERROR*** -=> Input Timed Out!\r\n");
  EXPECT_EQ(clock_.last_read, 3179u);  // 3279 ticks after the start, not earlier, not later
  EXPECT_EQ(line_.releases, 1);        // the driver was given back
}

TEST_F(DoorTest, ReadFieldEchoesAndEdits) {
  struct Case {
    const char* keys;
    size_t n;
    std::string text;
    std::string echo;
  } cases[] = {
      {"abcdefghijklm", 10, "abcdefghij", "abcdefghij"},  // full without CR
      {"\bab\r", 10, "ab", "\aab\r"},                     // backspace at the start only rings
      {"ab\bc\r", 10, "ac", "ab\b \bc\r"},
      {"a\x1b\x7f\r", 10, "a\x1b\x7f", "a\x1b\x7f\r"},  // other control keys are kept
      {"\r", 10, "", "\r"},
  };
  for (const auto& c : cases) {
    DoorTest::SetUp();
    // Each case gets its own line and caller, so that neither unread keys nor echo from the case
    // before can leak in.
    platform::FakeLine fresh;
    LineFossil f(&fresh, console_);
    Caller d(f, console_, clock_, paths_);
    d.call = caller().call;
    fresh.arrive(c.keys);
    EXPECT_EQ(read_field(d, c.n), c.text) << c.keys;
    // Echo may still be waiting in the line's queue when the field returns, so both parts are
    // joined.
    EXPECT_EQ(fresh.sent() + fresh.queued(), c.echo) << c.keys;
  }
  // a local function key stores a zero, which ends the text
  console_.push_keys("ab");
  console_.push_key({0, 0x3B});
  console_.push_keys("c\r");
  // The field holds a, b, zero, c by now; the c is lost behind the zero.
  EXPECT_EQ(read_field(caller(), 10), "ab");
}

TEST_F(DoorTest, StatusBarForRemoteAndLocalCalls) {
  CallFacts c;
  c.flavour = Flavour::Morvane;
  c.sharing = true;
  c.ra_system = true;
  c.node_label = "Node 1";
  c.caller_name = "Joe Caller";
  c.security_level = 100;
  c.baud = 2400;
  EXPECT_EQ(status_bar_text(c, 5),
            "  MVN 1.40                    Node 1  Point #5  Joe Caller  Lvl 100  2400 bps  ");
  c.flavour = Flavour::Dunvane;
  c.ra_system = false;  // the node label shows on RemoteAccess systems only
  c.baud = 0;
  // Forty characters go in and thirty-five come out, the most of a name that the bar shows.
  c.caller_name = std::string(40, 'x');
  c.security_level = 10;
  // A point of -1 is printed as it is, and a speed of 0 shows as Local.
  EXPECT_EQ(status_bar_text(c, -1),
            "  DVN 1.40       Point #-1  " + std::string(35, 'x') + "  Lvl 10  Local  ");
}

TEST_F(DoorTest, StatusBarIsDrawnOnTheLastRowInYellowOnBlue) {
  caller().shown_point = 3;
  caller().call.security_level = 20;
  send_text(caller(), "ab");
  draw_status_bar(caller());
  EXPECT_EQ(row(25).substr(0, 79), status_bar_text(caller().call, 3));
  // Attribute 0x1E is blue background 1 with yellow foreground E; two columns are checked to show
  // that the colour runs along the row.
  EXPECT_EQ(console_.screen().cell({1, 25}).attr, 0x1E);
  EXPECT_EQ(console_.screen().cell({40, 25}).attr, 0x1E);
  // Positions are column first: after "ab" the cursor stood in column 3 of row 1. Drawing the bar
  // must also restore the text colour, or later output would turn yellow on blue.
  EXPECT_EQ(console_.cursor(), (platform::Position{3, 1}));  // put back
  EXPECT_EQ(console_.screen().window_bottom(), 24);
  EXPECT_EQ(console_.direct_attr(), 0x0F);
}

TEST_F(DoorTest, GuardKeepsTextOffTheStatusRow) {
  draw_status_bar(caller());
  // Twenty-two lines from row 1 leave the cursor at the start of row 23, the last step before
  // scrolling.
  for (int i = 1; i <= 22; ++i) send_text(caller(), cformat("line %d\r\n", i));
  EXPECT_EQ(console_.cursor().row, 23);
  // text that ends on the text area's last row moves it up at once
  send_text(caller(), "line 23\r\n");
  EXPECT_EQ(console_.cursor(), (platform::Position{1, 23}));
  EXPECT_EQ(row(1).substr(0, 7), "line 2 ");
  EXPECT_EQ(row(22).substr(0, 7), "line 23");
  EXPECT_EQ(row(25).substr(0, 79), status_bar_text(caller().call, -1));
}

TEST_F(DoorTest, SystemLogIsCreatedAndAppended) {
  open_system_log(caller());
  ASSERT_TRUE(caller().log.is_open());
  write_log(caller(), "DVN **UPLOAD** User Uploaded New Response Mailbag");
  caller().log.close();
  // A closed log drops the line without an error, and opening it again appends to what is there;
  // the file below shows both.
  write_log(caller(), "DVN dropped while closed");
  open_system_log(caller());
  write_log(caller(), "DVN **CONFIG** User Selected 3 Message Areas");
  EXPECT_EQ(file("SYSTEM.LOG"),
            "05-Mar-01 14:07  DVN **UPLOAD** User Uploaded New Response Mailbag\r\n"
            "05-Mar-01 14:07  DVN **CONFIG** User Selected 3 Message Areas\r\n");
}

// A log the disk no longer takes is said once on the diagnostic channel; the caller sees nothing.
TEST_F(DoorTest, ALogThatCannotBeWrittenIsSaidOnceToTheSysOp) {
  std::vector<std::string> said;
  caller().diagnostic_out = [&said](std::string_view t) { said.emplace_back(t); };
  // On Linux this device opens normally but refuses every write for lack of space, so the failure
  // comes from write_log and not from open.
  ASSERT_TRUE(caller().log.open("/dev/full"));
  write_log(caller(), "DVN **UPLOAD** User Uploaded New Response Mailbag");
  write_log(caller(), "DVN **CONFIG** User Selected 3 Message Areas");
  EXPECT_EQ(said, std::vector<std::string>{"maildoor: the system log SYSTEM.LOG cannot be "
                                           "written: No space left on device; later lines of "
                                           "this call may be lost\n"});
  EXPECT_EQ(to_caller(), "");
}

TEST_F(DoorTest, RemoteAccessLogPathAndLayout) {
  caller().call.ra_system = true;
  caller().call.node_char = '2';
  caller().ra_log_path = "LOGS\\RA.LOG";
  caller().ra_log_format = 0;
  // The directory is lower case on the host while the DOS path says LOGS, so the lookup must
  // ignore case.
  fs::create_directory(dir_ + "/logs");
  open_system_log(caller());
  write_log(caller(), "MVN **UPLOAD** User Uploaded New Response Mailbag");
  // This layout has seconds but no year, and the node character is put straight after the tag: MVN
  // becomes MVN2.
  EXPECT_EQ(file("logs/RA.LOG"),
            "> 05-Mar 14:07:09 MVN2 **UPLOAD** User Uploaded New Response Mailbag\r\n");

  caller().log.close();
  // A log whose directory does not exist cannot be created, which ends the call with 97 and tells
  // the caller.
  caller().ra_log_path = "NOWHERE\\RA.LOG";
  EXPECT_EQ(ended([&] { open_system_log(caller()); }), 97);
  EXPECT_EQ(to_caller(), "\r\nE r r o r  9 7 - Unable to open system log file!\r\n\n");
}

// Start-up steps that record their order and set what the later parts would.
class RecordingSteps final : public StartupSteps {
 public:
  std::string order;
  void read_exit_information(Caller&, CallState&) override { order += "exit "; }
  void load_configuration(Caller& d, CallState&) override {
    // The level is recorded to show that start_call had already turned the security text into a
    // number before this step.
    order += cformat("config(level %u) ", d.call.security_level);
  }
  void read_setup(Caller&, CallState& state) override {
    order += "setup";
    // Set here so that the tests can see whether start_call keeps or clears it afterwards.
    state.settings.SysOpOut = "C:\\OUT";
  }
};

TEST_F(DoorTest, StartCallRunsItsStepsInOrder) {
  // The text still has its CR, which must not spoil the number.
  caller().call.security_text = "100\r";
  RecordingSteps steps;
  auto state = start_call(caller(), steps);
  EXPECT_EQ(steps.order, "exit config(level 100) setup");
  EXPECT_TRUE(caller().call.fossil_ready);
  EXPECT_EQ(to_caller(), "\x1b[0;1;33;40m\x1b[2J");
  EXPECT_TRUE(caller().log.is_open());
  EXPECT_TRUE(exists("SYSTEM.LOG"));
  EXPECT_EQ(state->settings.SysOpOut, "");  // only the SysOp on a local call keeps it
  EXPECT_EQ(row(1).substr(0, 42), "DVN Found Rev 5.1 FOSSIL Communications Dr");
  EXPECT_NE(row(3).find("(Enabled Port = COM2:)"), std::string::npos);
}

TEST_F(DoorTest, SysOpOutStaysForTheSysOpOnALocalCall) {
  make_local();
  caller().call.caller_is_sysop = true;
  caller().call.node_char = '3';
  RecordingSteps steps;
  auto state = start_call(caller(), steps);
  EXPECT_EQ(state->settings.SysOpOut, "C:\\OUT");
  EXPECT_NE(row(3).find("(Enabled Local Access)"), std::string::npos);
}

TEST_F(DoorTest, DriverFailureIsFatal86) {
  touch("BAT1MAIL.OMV");
  line_.set_take_fails(true);
  EXPECT_EQ(ended([&] { fossil_start(caller()); }), 86);
  EXPECT_NE(row(2).find("**FATAL ERROR 86** - Unable to Initialize FOSSIL Driver!"),
            std::string::npos);
  EXPECT_NE(row(4).find("No FOSSIL Found or No Carrier Detected!!"), std::string::npos);
  EXPECT_FALSE(exists("BAT1MAIL.OMV"));  // 86 from the driver runs the clean-up

  // after an earlier success the probable cause is the carrier
  caller().call.fossil_ready = true;
  EXPECT_EQ(ended([&] { fossil_start(caller()); }), 86);
  bool named = false;
  // The earlier messages are still on the screen, so the text is looked for on every row and not
  // on a fixed one.
  for (int r = 1; r <= 25; ++r) named |= row(r).find("Loss of Carrier Detect") != std::string::npos;
  EXPECT_TRUE(named);
}

TEST(Endings, TableRulesWhichEndingsCleanUp) {
  for (const auto& e : kEndings) {
    // FossilFailed is matched by ending and not by code, because it shares 86 with NoConfigRa,
    // which must not clean up.
    bool orderly = e.code <= 6 || e.code == 69 || (e.code >= 101 && e.code <= 103) ||
                   e.ending == Ending::FossilFailed;
    EXPECT_EQ(e.clean_up, orderly) << int(e.code);
  }
  EXPECT_EQ(exit_code(Ending::NoConfigRa), 86);
  EXPECT_EQ(exit_code(Ending::FossilFailed), 86);
}

}  // namespace
}  // namespace maildoor
