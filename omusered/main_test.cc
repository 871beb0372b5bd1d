// The whole program in a real terminal: tmux with a private socket, 80 by 25.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "formats/bbs_config.h"
#include "formats/ra250.h"
#include "omusered/config.h"
#include "omusered/lines.h"
#include "omusered/test_support.h"
#include "omusered/user_file.h"
#include "platform/testing/file_bytes.h"

namespace omusered {
namespace {

using platform::testing::slurp;

using testing::TempDir;
using testing::user;
using testing::user_file;
using testing::write_bytes;
using testing::write_text;

// Quotes a string for the shell. A single quote cannot be escaped inside single quotes, so each
// one closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string quote(std::string_view s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string program() {
  const char* bin = std::getenv("OMV_BIN");
  return std::string(bin != nullptr ? bin : "build/bin") + "/omusered";
}

std::string bin_dir() {
  const char* bin = std::getenv("OMV_BIN");
  return bin != nullptr ? bin : "build/bin";
}

// The editor run in `dir` inside a detached tmux session; after it ends the pane shows its exit
// code and whether the terminal's modes came back as they were.
class Session {
 public:
  // `env` goes before the program's name ("LC_ALL=C.UTF-8").
  explicit Session(const std::string& dir, const std::string& env = "") {
    // The process id and the running number give each session a tmux server of its own, so test
    // processes running side by side cannot reach each other's panes.
    static int count = 0;
    socket_ = "omusered-test-" + std::to_string(::getpid()) + "-" + std::to_string(++count);
    // RA is removed before `env` is applied, so a test sees only the RA it sets itself, and TZ=UTC
    // makes the dates on the screen agree with utc(). The exit code must be saved directly after
    // the program, before stty overwrites it. The final sleep keeps the pane alive; without it the
    // session would end with the editor and leave nothing to capture.
    std::string inner = "cd " + quote(dir) + " && before=$(stty -g); env -u RA TZ=UTC " + env +
                        " " + quote(program()) +
                        "; e=$?; after=$(stty -g); echo; echo EXIT=$e;"
                        " [ \"$before\" = \"$after\" ] && echo TERMINAL=SAME; exec sleep 600";
    // `inner` is quoted once more because it passes through two shells: the one std::system starts
    // and the one tmux starts in the pane. The configuration file /dev/null keeps the user's own
    // tmux settings out.
    tmux("-u -f /dev/null new-session -d -x 80 -y 25 -s e " + quote(inner));
  }
  // Also ends the sleep left in the pane, and runs when an ASSERT leaves the test early.
  ~Session() { tmux("kill-server"); }

  std::string screen() const {
    TempDir t;
    tmux("capture-pane -p -t e > " + quote(t / "pane"));
    return slurp(t / "pane");
  }
  // `k` goes in unquoted, so blanks separate keys: "Down Enter" is two key presses. The names are
  // tmux's own, among them DC for Delete and IC for Insert.
  void keys(const std::string& k) const { tmux("send-keys -t e " + k); }

  // Polls the screen until `ok` holds; false after a generous limit.
  bool wait(const std::function<bool(const std::string&)>& ok) const {
    // 300 tries with 100 ms between them give at least 30 seconds; the screen is looked at before
    // the first pause, so a text already there costs no waiting.
    for (int i = 0; i < 300; ++i) {
      if (ok(screen())) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  bool wait_for(const std::string& text) const {
    return wait([&](const std::string& s) { return s.find(text) != std::string::npos; });
  }
  // Holds at once if the text was never on the screen, so it only says something after the text
  // has been seen.
  bool wait_gone(const std::string& text) const {
    return wait([&](const std::string& s) { return s.find(text) == std::string::npos; });
  }

 private:
  // The command's result is dropped on purpose: a tmux call that failed shows up as a text that a
  // later wait does not find.
  void tmux(const std::string& args) const {
    std::string cmd = "tmux -L " + socket_ + " " + args + " 2>/dev/null";
    (void)std::system(cmd.c_str());
  }
  std::string socket_;
};

void quick_bbs(const TempDir& dir) {
  formats::BbsConfig c;
  const std::pair<int, const char*> names[] = {
      {1, "General"}, {2, "Sysop"}, {5, "Five"}, {199, "Last"}, {200, "Two_hundred"}};
  // The configuration's areas are counted from 0, so area 1 lies at index 0. The names here differ
  // from the tags in AREAS.BBS, which lets a test tell which of the two the editor lists:
  // "GENERAL", not "General".
  for (auto [n, name] : names) c.areas[static_cast<size_t>(n - 1)].name = name;
  write_bytes(dir / "CONFIG.BBS", formats::encode(c));
  write_text(dir / "AREAS.BBS", "1 GENERAL\r\n2 SYSOP\r\n5 FIVE\r\n199 LAST\r\n200 TWOHUNDRED\r\n");
}

// The row, counted from 0, where the text first appears. A missing text gives npos, the largest
// size_t, so it fails an EXPECT_LT when it stands on the left.
size_t row_of(const std::string& screen, const std::string& text) {
  size_t at = screen.find(text);
  return at == std::string::npos
             ? std::string::npos
             : static_cast<size_t>(
                   std::count(screen.begin(), screen.begin() + static_cast<long>(at), '\n'));
}

TEST(UserEditor, UsersAreasTogglesHelpAndLeaving) {
  TempDir dir;
  quick_bbs(dir);
  // Both names start with these 25 characters, all that the list shows of a name. The two users
  // can therefore be told apart on the screen only by the other columns, and the editor must open
  // the record of the chosen row rather than look for the name as displayed.
  const std::string shared = "ALEXANDRA CHRISTINA MONTG";  // 25 characters
  formats::DoorUserRecord first = user(shared + "OMERY", 1, {1, 2, 199});
  first.options = 1;
  first.last_download_time = 660398400;  // 5 December 1990
  first.mailbags_downloaded = 4;
  first.messages_downloaded = 120;
  first.mailbags_uploaded = 2;
  formats::set_protocol(first, formats::Protocol::zmodem);
  formats::set_packer(first, formats::Packer::pkarc);
  formats::DoorUserRecord second = user(shared + "OMERY-SMITH", 2, {5});
  write_bytes(dir / "DVN_CONF.SYS", user_file({first, second}));
  write_text(dir / "OMUSERED.HLP", "Enter shows the areas a user has selected.\r\n");

  Session s(dir.path());
  const std::string line1 =
      "  1 ALEXANDRA CHRISTINA MONTG Dec  5 1990    4   120    2 Z A S        ";
  const std::string line2 =
      "  2 ALEXANDRA CHRISTINA MONTG ** Never **    0     0    0 - ?   U      ";
  const std::string help4 =
      "<F3> Modify User   <DEL> Delete User   <Enter> Display/Modify Areas Selected";
  ASSERT_TRUE(s.wait_for(line2)) << s.screen();
  std::string list = s.screen();
  EXPECT_NE(list.find(line1), std::string::npos) << list;
  EXPECT_NE(list.find("Point UserName................. -Last Used- Uses Mesgs -In- T P -Options-"),
            std::string::npos);
  EXPECT_NE(list.find("OMV User Editor"), std::string::npos);
  // Row 24 counted from 0 is the last of the terminal's 25.
  EXPECT_EQ(row_of(list, help4), 24u) << "the key help sits on the bottom row";

  s.keys("Enter");
  ASSERT_TRUE(s.wait_for("199 LAST")) << s.screen();
  std::string areas = s.screen();
  EXPECT_NE(areas.find("Selected Areas"), std::string::npos);
  EXPECT_LT(row_of(areas, "  1 GENERAL"), row_of(areas, "  2 SYSOP"));
  EXPECT_LT(row_of(areas, "  2 SYSOP"), row_of(areas, "199 LAST"));
  EXPECT_EQ(areas.find("TWOHUNDRED"), std::string::npos) << "packer and protocol bits are no areas";
  EXPECT_EQ(areas.find("FIVE"), std::string::npos);
  EXPECT_NE(areas.find("<DEL> Delete Area  <INS> Insert Area  <ESC> Return to User List"),
            std::string::npos);

  s.keys("Escape");
  // Escape is also the first byte of the sequences that arrow and function keys send, so the test
  // waits for the window to close before it sends Down; sent together, the two could be read as
  // one key.
  ASSERT_TRUE(s.wait_gone("Selected Areas")) << s.screen();
  ASSERT_TRUE(s.wait_for(help4));
  s.keys("Down Enter");
  ASSERT_TRUE(s.wait_for("  5 FIVE")) << "the second of two names alike shows its own areas\n"
                                      << s.screen();
  EXPECT_EQ(s.screen().find("GENERAL"), std::string::npos);
  s.keys("Escape");
  ASSERT_TRUE(s.wait_gone("Selected Areas"));
  ASSERT_TRUE(s.wait_for(help4));

  // The whole screen is kept here and compared after F3 and Escape: looking at the toggles without
  // pressing one must leave the list exactly as it was. The comparison is polled because the
  // redraw may not be complete at the first capture.
  std::string before = s.screen();
  s.keys("F3");
  ASSERT_TRUE(s.wait_for("Maximum Messages per Mailbag Limited")) << s.screen();
  std::string toggles = s.screen();
  for (const char* l :
       {"Protocol, Packer or Option Toggles", " <T>ransfer = Zmodem, Ymodem, Xmodem",
        "   <P>acker = pkZip, Lharc or Arc", "Search Outside User Selected Areas",
        "Using OMV 3.23+ ('Named Mailbags')", "Detail Displayed During Mail Extract",
        "Include Messages From You in mailbag"}) {
    EXPECT_NE(toggles.find(l), std::string::npos) << l;
  }
  s.keys("Escape");
  ASSERT_TRUE(s.wait_gone("Option Toggles"));
  EXPECT_TRUE(s.wait([&](const std::string& now) { return now == before; })) << s.screen();

  s.keys("F1");
  ASSERT_TRUE(s.wait_for("Enter shows the areas a user has selected.")) << s.screen();
  s.keys("Escape");
  ASSERT_TRUE(s.wait_gone("Enter shows the areas"));

  s.keys("Escape");
  // This is the last thing the pane's shell prints, so once it shows, the exit code is on the
  // screen too. It is printed only if stty reports the same modes as before the editor started.
  ASSERT_TRUE(s.wait_for("TERMINAL=SAME")) << s.screen();
  std::string after = s.screen();
  EXPECT_NE(after.find("EXIT=0"), std::string::npos) << after;
  EXPECT_EQ(after.find("OMV User Editor"), std::string::npos) << "the screen is given back";
}

TEST(UserEditor, ARemoteAccess250SystemListsItsUsersAndTheirAreas) {
  TempDir dir;
  formats::Ra250Config c;
  c.version = formats::kRa250Version;
  write_bytes(dir / "CONFIG.RA", formats::encode(c));
  std::vector<std::byte> areas;
  // Area 7 is written before area 2, so the check of their rows below shows that the list goes by
  // area number and not by the order of the records in the file.
  for (auto [n, name] : {std::pair<uint16_t, const char*>{7, "Seventh"}, {2, "Second"}}) {
    formats::Ra250MessageArea a;
    a.area_number = n;
    a.name = name;
    auto rec = formats::encode(a);
    // MESSAGES.RA is written as encoded records one after the other, with nothing between them.
    areas.insert(areas.end(), rec.begin(), rec.end());
  }
  write_bytes(dir / "MESSAGES.RA", areas);
  write_bytes(dir / "DVN_CONF.SYS", user_file({user("NINA MOREAU", 2, {2, 7})}));

  Session s(dir.path());
  ASSERT_TRUE(s.wait_for("  2 NINA MOREAU")) << s.screen();
  s.keys("Enter");
  ASSERT_TRUE(s.wait_for("  7 Seventh")) << s.screen();
  EXPECT_LT(row_of(s.screen(), "  2 Second"), row_of(s.screen(), "  7 Seventh"));
  s.keys("Escape");
  ASSERT_TRUE(s.wait_gone("Selected Areas")) << s.screen();
  s.keys("Escape");
  ASSERT_TRUE(s.wait_for("TERMINAL=SAME")) << s.screen();
  EXPECT_NE(s.screen().find("EXIT=0"), std::string::npos) << s.screen();
}

TEST(UserEditor, OnlyTheSentinelsGiveAnEmptyList) {
  TempDir dir;
  quick_bbs(dir);
  write_bytes(dir / "DVN_CONF.SYS", user_file({}));
  Session s(dir.path());
  ASSERT_TRUE(s.wait_for("-Options-")) << s.screen();
  std::string screen = s.screen();
  std::istringstream rows(screen);
  std::string row;
  // Stops with the column titles in `row`, so the next getline reads the first row of the list
  // itself.
  while (std::getline(rows, row) && row.find("-Options-") == std::string::npos) {
  }
  ASSERT_TRUE(std::getline(rows, row));
  // The three bytes are the UTF-8 form of the vertical line of the window's frame. The search
  // works byte by byte, so a row made up of blanks and frame passes and any letter or digit fails.
  EXPECT_EQ(row.find_first_not_of(" \xe2\x94\x82"), std::string::npos) << "an empty row: " << row;
  s.keys("Enter");  // nothing to choose
  s.keys("Escape");
  ASSERT_TRUE(s.wait_for("TERMINAL=SAME")) << s.screen();
  EXPECT_NE(s.screen().find("EXIT=0"), std::string::npos);
}

TEST(UserEditor, CodePage437NamesShowAsTheirCharactersOnAUtf8Terminal) {
  TempDir dir;
  quick_bbs(dir);
  // In code page 437 the byte 9a is the capital U with umlaut and 81 the small one. user_line()
  // pads while each character is still one byte, so these 13 characters get 12 blanks to fill the
  // 25 columns, plus the separating one, and the date stays in its column after the conversion.
  write_bytes(dir / "DVN_CONF.SYS", user_file({user("J\x9aRGEN M\x81LLER", 3)}));
  Session s(dir.path(), "LC_ALL=C.UTF-8");
  EXPECT_TRUE(s.wait_for("  3 J\u00dcRGEN M\u00fcLLER             ** Never **")) << s.screen();
  s.keys("Escape");
  EXPECT_TRUE(s.wait_for("TERMINAL=SAME")) << s.screen();
}

TEST(UserEditor, MissingFilesEndWithTheirCodesAndTexts) {
  // With `config` false the directory stays empty and the run ends at the configuration; with it
  // true the run gets past that and ends at the user file.
  struct Case {
    bool config;
    std::string text;
    int code;
  };
  const Case cases[] = {
      {false, "Can't find CONFIG.BBS file...", 85},
      {true, "** ERROR **  Missing DVN_CONF.SYS user file...\n\r", 255},
  };
  for (const auto& c : cases) {
    TempDir dir;
    if (c.config) quick_bbs(dir);
    // The exact bytes, with standard output in a file; standard error says it too.
    std::string cmd =
        "cd " + quote(dir.path()) + " && env -u RA " + quote(program()) + " > out.txt 2> err.txt";
    // This run has no terminal for its output. That does not matter here, because main() looks for
    // the configuration and the user file before it checks standard input.
    int status = std::system(cmd.c_str());
    EXPECT_EQ(WEXITSTATUS(status), c.code) << c.text;
    EXPECT_EQ(slurp(dir / "out.txt"), c.text);
    // Standard error gets the first line only, with the program's name in front and without the
    // "\n\r" that ends the second text. A text with no line end is taken whole, since substr
    // accepts npos as a length.
    EXPECT_EQ(slurp(dir / "err.txt"), "omusered: " + c.text.substr(0, c.text.find('\n')) + "\n");
    // And as the SysOp sees it on the terminal.
    Session s(dir.path());
    ASSERT_TRUE(s.wait_for("TERMINAL=SAME")) << s.screen();
    std::string screen = s.screen();
    EXPECT_NE(screen.find(c.text.substr(0, c.text.find('\n'))), std::string::npos) << screen;
    EXPECT_NE(screen.find("EXIT=" + std::to_string(c.code)), std::string::npos) << screen;
  }
}

TEST(UserEditor, WithoutAUsableTerminalItEndsAtOnceWithAMessage) {
  TempDir dir;
  quick_bbs(dir);
  // The user file has to exist, or the run would end with the missing-file message before it
  // reached the terminal check.
  write_bytes(dir / "DVN_CONF.SYS", user_file({user("ANNE", 1)}));
  // Keys that can never come: standard input at its end, or not a terminal at all. The time-out
  // only guards the test against the editor waiting for ever.
  for (const char* input : {"< /dev/null", "< DVN_CONF.SYS"}) {
    SCOPED_TRACE(input);
    std::string cmd = "cd " + quote(dir.path()) + " && env -u RA timeout 20 " + quote(program()) +
                      " " + input + " > out.txt 2> err.txt";
    int status = std::system(cmd.c_str());
    // timeout itself exits with 124 when the 20 seconds run out, so an editor that hangs fails
    // here instead of passing as an ordinary error exit.
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(slurp(dir / "out.txt"), "omusered needs a terminal: its standard input is not one\n");
    // The same text as on standard output: the program's name is not put in front of a message
    // that already starts with it.
    EXPECT_EQ(slurp(dir / "err.txt"), "omusered needs a terminal: its standard input is not one\n");
  }
  // A terminal that cannot place the cursor would get a blank screen; one the terminfo database
  // lacks ends as cleanly, with nothing left for the sanitizer build's leak check to report.
  for (std::string term : {"dumb", "no-such-terminal"}) {
    // Set in the pane's command, this TERM replaces the one tmux gives its programs. Even with the
    // longer name the message has 75 characters, so it fits one row of 80 and can be found as a
    // single text.
    Session s(dir.path(), "TERM=" + term);
    ASSERT_TRUE(s.wait_for("TERMINAL=SAME")) << s.screen();
    EXPECT_NE(
        s.screen().find("omusered needs a terminal that can place the cursor (TERM=" + term + ")"),
        std::string::npos)
        << s.screen();
    EXPECT_NE(s.screen().find("EXIT=1"), std::string::npos) << s.screen();
    EXPECT_EQ(s.screen().find("Sanitizer"), std::string::npos) << s.screen();
  }
}

std::tm utc(std::time_t t) {
  std::tm out{};
  gmtime_r(&t, &out);
  return out;
}

// A sample system of either generation, the door packing a call in it while the SysOp has the
// editor open, then the SysOp's changes: each written over the record as the door left it, the
// file otherwise byte for byte as the door wrote it.
TEST(UserEditor, EditsOnSampleSystemsKeepWhatTheDoorWroteMeanwhile) {
  struct Generation {
    const char* flags;
    // Pasted into shell commands as it stands, hence the quotes around the backslashes and the
    // blank at the end that separates it from what follows.
    const char* env;    // the editor's and the door's environment besides the drive map
    const char* users;  // where DVN_CONF.SYS lies
    // The same directory as in `env`, for the test's own call of load_bbs_config().
    const char* ra;
  };
  const Generation generations[] = {
      {"", "", "NODE1/DVN_CONF.SYS", nullptr},
      {"--ra250 --local", "RA='C:\\RA\\' ", "RA/DVN_CONF.SYS", "C:\\RA\\"},
  };
  for (const auto& g : generations) {
    SCOPED_TRACE(g.flags);
    TempDir dir;
    const std::string made = "'" + bin_dir() + "/sample-system' --dir " + quote(dir.path()) +
                             " --seed 3 --door-users 4 --caller 'Nina Moreau' " + g.flags +
                             " > /dev/null";
    ASSERT_EQ(std::system(made.c_str()), 0);
    const std::string env = "MAILDOOR_DRIVES=C=" + dir.path() + " " + g.env;
    const std::string node = dir / "NODE1";
    const std::string file = dir / g.users;

    auto list = *read_user_list(file);
    auto at = [&](std::string_view name) {
      // A name that is not in the list gives list.size(), which the ASSERT_LT below turns into a
      // failure.
      return static_cast<size_t>(
          std::find_if(list.begin(), list.end(),
                       [&](const UserEntry& u) { return u.record.name == name; }) -
          list.begin());
    };
    const size_t nina = at("NINA MOREAU");
    ASSERT_LT(nina, list.size());
    // The user to delete is Nina's neighbour, the one above her or, if she is first, the one
    // below, so a single arrow key leads from her row to his.
    const size_t other = nina == 0 ? 1 : nina - 1;
    const std::string other_name = list[other].record.name;

    Session s(node, env);
    // The editor must have read the user file before the door changes it; otherwise it would start
    // with the new record and the test would not show that later edits keep the door's changes.
    ASSERT_TRUE(s.wait_for(user_line(list.back().record, utc))) << s.screen();

    // The door's call packs Nina's mail: her counters and last-download time change.
    const std::string door = "cd " + quote(node) + " && env -u RA " + env +
                             "PATH=" + quote(bin_dir()) + ":$PATH sh -c " +
                             quote("printf '\\nYY' | maildoor") + " > /dev/null 2>&1";
    EXPECT_EQ(WEXITSTATUS(std::system(door.c_str())), 1);
    const std::string by_door = slurp(file);
    auto after_door = *read_user_list(file);
    // If the door had not changed the record, keeping its changes would prove nothing, so the test
    // stops here.
    ASSERT_NE(after_door[nina].record.messages_downloaded, list[nina].record.messages_downloaded);

    platform::DosPaths paths({{'C', dir.path()}}, node);
    auto config = load_bbs_config(
        paths, g.ra != nullptr ? std::optional<std::string_view>(g.ra) : std::nullopt);
    ASSERT_TRUE(config);
    // The expected record starts from what the door wrote, not from what the editor read when it
    // started.
    formats::DoorUserRecord want = after_door[nina].record;
    const std::vector<int> chosen = selected_areas(want, config->areas);
    ASSERT_FALSE(chosen.empty());
    const int dropped = chosen.front();
    // The insert window opens after the first area has been dropped, so its list is worked out
    // from a record without that area. back() is its last line, the one that End reaches below.
    formats::DoorUserRecord without = want;
    formats::set_default_area(without, dropped, false);
    const int inserted = areas_to_insert(without, config->areas).back();

    // F3 on Nina: Zmodem, LHARC, and the S and I switches.
    for (size_t i = 0; i < nina; ++i) s.keys("Down");
    s.keys("F3");
    ASSERT_TRUE(s.wait_for("Protocol, Packer or Option Toggles")) << s.screen();
    ASSERT_TRUE(s.wait_for(std::string(kTexts[kModifyHelp]))) << "whole on 80 columns\n"
                                                              << s.screen();
    s.keys("T");
    ASSERT_TRUE(s.wait_for("<S>elect later")) << s.screen();
    s.keys("Z");
    s.keys("P");
    ASSERT_TRUE(s.wait_for("<L>HArc")) << s.screen();
    s.keys("L S I");
    formats::set_protocol(want, formats::Protocol::zmodem);
    formats::set_packer(want, formats::Packer::lharc);
    // The keys flip a switch rather than set it, so the expected value depends on the door's
    // record: a bit that was set is cleared and a clear one is set.
    want.options ^= formats::kOptionNoOutsideSearch | formats::kOptionPackOwn;
    for (const auto& l : toggle_lines(want)) ASSERT_TRUE(s.wait_for(l)) << l << "\n" << s.screen();
    s.keys("Escape");
    // The row has to show the door's new counters together with the new letters, so a record taken
    // from the editor's first reading would not match.
    ASSERT_TRUE(s.wait_for(user_line(want, utc))) << s.screen();

    // DEL on another user, after the question.
    s.keys(nina == 0 ? "Down" : "Up");
    s.keys("DC");
    ASSERT_TRUE(s.wait_for("Delete User " + other_name + " - Are You Sure? (Y/N)")) << s.screen();
    s.keys("Y");
    ASSERT_TRUE(s.wait_gone(user_line(list[other].record, utc))) << s.screen();

    // Nina's areas: the first dropped, the last one she lacks inserted.
    s.keys("Home");
    // The deleted neighbour stood above Nina unless she was first, so her row has moved up by one:
    // from row 2 to row 1, which takes one Down after Home.
    for (size_t i = 0; i < (nina == 0 ? 0 : nina - 1); ++i) s.keys("Down");
    s.keys("Enter");
    ASSERT_TRUE(s.wait_for("Selected Areas")) << s.screen();
    s.keys("DC");
    ASSERT_TRUE(s.wait_gone(area_lines({dropped}, config->areas)[0])) << s.screen();
    s.keys("IC");
    ASSERT_TRUE(s.wait_for("<Enter> Insert Area  <ESC> Return to Selected Areas")) << s.screen();
    s.keys("End Enter");
    ASSERT_TRUE(s.wait_gone("<Enter> Insert Area")) << s.screen();
    ASSERT_TRUE(s.wait_for(area_lines({inserted}, config->areas)[0])) << s.screen();
    s.keys("Escape");
    ASSERT_TRUE(s.wait_gone("Selected Areas")) << s.screen();
    s.keys("Escape");
    ASSERT_TRUE(s.wait_for("TERMINAL=SAME")) << s.screen();
    EXPECT_NE(s.screen().find("EXIT=0"), std::string::npos) << s.screen();

    // Changing the areas is expected to leave the defaults marker set as well, so it belongs to
    // the record compared below.
    formats::set_defaults_marker(want);
    formats::set_default_area(want, dropped, false);
    // Set after the dropped area is cleared: should the insert list end with the area just
    // dropped, it has to come out selected.
    formats::set_default_area(want, inserted, true);
    std::string expect = by_door;
    const auto mine = formats::encode(want);
    // Both offsets come from the file as the door left it. Nina's record is replaced first,
    // because erasing a neighbour that lies before it would shift it and make its offset wrong.
    expect.replace(after_door[nina].offset, formats::kDoorUserSize,
                   reinterpret_cast<const char*>(mine.data()), mine.size());
    expect.erase(after_door[other].offset, formats::kDoorUserSize);
    EXPECT_EQ(slurp(file), expect);
  }
}

}  // namespace
}  // namespace omusered
