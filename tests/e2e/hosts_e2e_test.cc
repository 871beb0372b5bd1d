// Whole calls on a RemoteAccess 2.50 board as EleBBS keeps it (the hand-over in lower-case files
// with LF line ends, the caller on standard input and output at 115200 bps), and the layout faults
// that end the door before it writes anything.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "formats/bytes.h"
#include "formats/ra250.h"
#include "platform/testing/file_bytes.h"
#include "platform/testing/temp_dir.h"
#include "tests/harness/harness.h"
#include "tools/sample_messages.h"
#include "tools/sample_system.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using platform::testing::slurp;
using platform::testing::u32;

// Every file under `root` with its bytes.
std::map<std::string, std::string> tree(const std::string& root) {
  // Keyed by full path, so comparing two snapshots with == finds files that were added, removed or
  // changed. Directories are not recorded.
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) out[e.path().string()] = slurp(e.path().string());
  return out;
}

// A RemoteAccess 2.50 board whose caller has saved defaults and leaves his mailbag for later.
class Board {
 public:
  // multi_line decides where the exit information lies, and exit_info_path() follows the same
  // flag. `messages` starts empty; the test fills it before write().
  explicit Board(bool multi_line = true) {
    sample::Options o;
    o.seed = 5;
    o.ra250 = true;
    o.remote = true;
    o.baud = 115200;
    o.messages = 0;
    sys = sample::make_system(o);
    sys.multi_line = multi_line;
    sys.setup_lines.push_back("DEFER");
    root = platform::testing::make_temp_dir("ra250.");
  }
  ~Board() { fs::remove_all(root); }

  sample::BbsUser& caller() { return sys.users[sys.caller]; }
  void write() {
    // Takes the messages as they stand now, so later additions to the list do not reach the board.
    sys.extras.push_back(sample::hudson_base(messages));
    auto l = sample::write_system(sys, root);
    ASSERT_TRUE(l.has_value()) << l.error();
    layout = *l;
  }
  Launch launch() const {
    Launch l;
    l.program = std::string(std::getenv("OMV_BIN")) + "/maildoor";
    l.cwd = layout.node;
    const char* path = std::getenv("PATH");
    // Here the line is chosen by MAILDOOR_LINE=stdio and not by the Launch's own field. The binary
    // directory leads PATH so that the adapters beside the door are found first.
    l.env = {{"MAILDOOR_DRIVES", layout.drives},
             {"RA", layout.ra},
             {"MAILDOOR_LINE", "stdio"},
             {"PATH", std::string(std::getenv("OMV_BIN")) + ":" + (path != nullptr ? path : "")}};
    l.unset_env = {"KRNODE", "SUPER", "MAILDOOR_CONSOLE"};
    return l;
  }
  std::string exit_info_path() const {
    return (sys.multi_line ? layout.node : layout.system) + "/exitinfo.bbs";
  }
  // The text of BAT1MAIL.OMV inside the mailbag the door left.
  std::string bundle_text() const {
    for (const auto& e : fs::recursive_directory_iterator(root)) {
      // Stops at the first archive with this extension. Without one the result is empty, so a
      // caller should look for text that must be there before trusting that other text is absent.
      if (e.path().extension() != ".ZXR") continue;
      // unzip -p sends the file to standard output, so nothing is unpacked into the board's tree.
      // The quotes keep a path with spaces in one piece.
      std::string cmd = "unzip -p '" + e.path().string() + "' BAT1MAIL.OMV";
      std::string out;
      FILE* p = ::popen(cmd.c_str(), "r");
      char buf[4096];
      size_t n;
      while (p && (n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
      if (p) ::pclose(p);
      return out;
    }
    return {};
  }

  sample::System sys;
  sample::Layout layout;
  std::string root;
  std::vector<sample::HudsonMessage> messages;
};

TEST(HostsE2e, CallOnARemoteAccess250BoardTakesTheRightCallerAndMovesHisPointers) {
  for (bool multi_line : {true, false}) {
    SCOPED_TRACE(multi_line ? "MultiLine: exitinfo.bbs in the node" : "exitinfo.bbs in RA\\");
    // Swapping keeps both users and moves only their places. sys.caller must follow to 0, or
    // caller() would return the other user.
    Board b(multi_line);
    // The caller holds record 0, which on these hosts is whoever signed up first, not the SysOp.
    std::swap(b.sys.users[0], b.sys.users[b.sys.caller]);
    b.sys.caller = 0;
    b.caller().high_read = 0;
    ASSERT_NE(b.caller().name, b.sys.sysop);
    // Generated after the swap, so that it sees the users in their final order.
    b.messages = sample::make_messages(5, b.sys);
    // Two private messages from the same sender that differ in addressee and subject. The subjects
    // are what the bundle's text is searched for afterwards.
    sample::HudsonMessage mine{.from = b.sys.sysop, .to = b.caller().name, .subject = "For you"};
    mine.attr = formats::kHudsonPrivate;
    sample::HudsonMessage theirs{
        .from = b.sys.sysop, .to = b.sys.users[1].name, .subject = "Not for the caller"};
    theirs.attr = formats::kHudsonPrivate;
    b.messages.push_back(mine);
    b.messages.push_back(theirs);
    b.write();
    // Counts the two added messages as well, so `high` is the number of the last one, the one the
    // caller may not read.
    const auto high = static_cast<uint32_t>(b.messages.size());
    const std::string users_before = slurp(b.layout.system + "/USERS.BBS");
    const std::string exit_before = slurp(b.exit_info_path());
    // Makes sure that the sample has the 2.50 size, so the offsets used below lie inside the file.
    ASSERT_EQ(exit_before.size(), formats::kRa250ExitInfoSize);

    Session s(b.launch());
    const std::string first = b.caller().name.substr(0, b.caller().name.find(' '));
    ASSERT_TRUE(s.wait_for_console("Welcome, " + first + "!"));
    // The message added for the caller makes this list certain to appear, so the pause can be
    // awaited directly.
    ASSERT_TRUE(s.wait_for_console("Message(s) Addressed to You:"));
    ASSERT_TRUE(s.wait_for_console(" to Continue... "));
    ASSERT_TRUE(s.type_on_console("\r"));
    ASSERT_TRUE(s.wait_for_console("messages with Default Groups - Proceed? "));
    ASSERT_TRUE(s.type_on_console("y"));
    ASSERT_TRUE(s.wait_for_console("Response Mailbag to Upload ? (Y/N) "));
    ASSERT_TRUE(s.type_on_console("n"));
    ASSERT_TRUE(s.wait_for_console("Read\" to " + std::to_string(high) + " ? (Y/N) "));
    ASSERT_TRUE(s.type_on_console("y"));
    EXPECT_TRUE(s.expect_exit(1));

    // His private mail, and nobody else's.
    const std::string text = b.bundle_text();
    EXPECT_NE(text.find("All Your Private Mail plus Eligible 'Public' Mail"), std::string::npos);
    EXPECT_NE(text.find("For you"), std::string::npos);
    // This would also hold for an empty text; the two searches above show that the bundle was
    // really read.
    EXPECT_EQ(text.find("Not for the caller"), std::string::npos);

    // The pointers where the host reads them back: LastRead and ReadThru in exitinfo.bbs.
    const std::string exit_after = slurp(b.exit_info_path());
    ASSERT_EQ(exit_after.size(), exit_before.size());
    // The same number is stored twice in different widths: 32 bits for LastRead and 16 bits for
    // ReadThru.
    EXPECT_EQ(u32(exit_after, formats::kRa250ExitInfoHighRead), high);
    EXPECT_EQ(formats::get_u16(formats::as_bytes(exit_after), formats::kRa250ExitInfoReadThru),
              high);
    // Starts from the old image and puts in only the two fields, taken from the new file. Their
    // values were checked above, so equality shows that no other byte changed. The literals 693
    // and 1301 must name the same places as the two constants.
    std::string expect_exit = exit_before;
    expect_exit.replace(formats::kRa250ExitInfoHighRead, 4, exit_after, 693, 4);
    expect_exit.replace(formats::kRa250ExitInfoReadThru, 2, exit_after, 1301, 2);
    EXPECT_EQ(exit_after, expect_exit);

    // USERS.BBS: the caller's 32-bit high message read, and not another byte.
    std::string expect_users = users_before;
    std::string word(4, '\0');
    formats::put_u32(std::as_writable_bytes(std::span(word.data(), 4)), 0, high);
    // The field's offset serves as the file offset because the caller is record 0. For any other
    // record, its number times the record size would have to be added.
    expect_users.replace(formats::kRa250UserHighRead, 4, word);
    EXPECT_EQ(slurp(b.layout.system + "/USERS.BBS"), expect_users);

    const std::string lr = slurp(b.layout.msgbase + "/LASTREAD.BBS");
    // The caller's block is the first in LASTREAD.BBS, so area a lies at 2 * a, from 0 up to 398
    // for the 200 areas.
    for (size_t a = 0; a < 200; ++a)
      EXPECT_EQ(formats::get_u16(formats::as_bytes(lr), 2 * a), high) << a;
  }
}

// Past the list of mail to the caller, Y to pack the default groups, N to the reply question.
::testing::AssertionResult pack_the_defaults(Session& s) {
  for (auto [wait, key] : {std::pair{" to Continue... ", "\r"},
                           std::pair{"messages with Default Groups - Proceed? ", "y"},
                           std::pair{"Response Mailbag to Upload ? (Y/N) ", "n"}}) {
    if (auto r = s.wait_for_console(wait); !r) return r;
    if (auto r = s.type_on_console(key); !r) return r;
  }
  return ::testing::AssertionSuccess();
}

// The host reports 115200 bps, a speed the rate table does not list: the caller is held to the
// allowance of 38400 bps, not to the 5 messages a minute of the slowest row. Before this fix a
// caller with a minute left got 5 of the messages waiting.
TEST(HostsE2e, ALineAt115200IsAllowedTheFastestRatesMessages) {
  Board b;
  b.sys.minutes_left = 1;
  b.messages = sample::make_messages(5, b.sys, 40);
  b.write();
  Session s(b.launch());
  ASSERT_TRUE(pack_the_defaults(s));
  ASSERT_TRUE(s.wait_for_console("Total is "));
  ASSERT_TRUE(s.wait_for_console(" messages ("));
  const std::string& seen = s.console_received();
  const size_t at = seen.rfind("Total is ") + 9;
  // Every message the caller's areas select, far fewer than 480: the allowance of one minute at
  // 115200 bps does not cut the bundle.
  EXPECT_GT(std::stoi(seen.substr(at, seen.find(' ', at) - at)), 5) << seen.substr(at, 20);
  ASSERT_TRUE(s.wait_for_console("Read\" to "));
  ASSERT_TRUE(s.type_on_console("n"));
  EXPECT_TRUE(s.expect_exit(1));
}

// The host's alias switch puts the caller's handle in the drop file, and a handle may read as
// the SysOp's name. The caller is the user record the exit information holds: his own rights,
// door record and mail, and the SysOp is told of the drop file that disagrees. Before this fix
// the caller got the SysOp's rights, his door record and his private mail.
TEST(HostsE2e, AHandleThatReadsAsTheSysOpsNameGetsTheCallersOwnRecord) {
  Board b;
  ASSERT_NE(b.caller().name, b.sys.sysop);
  sample::DoorUser sysop{.name = b.sys.sysop, .point = 42, .packer = formats::Packer::pkzip};
  for (const auto& a : b.sys.areas) sysop.default_areas.push_back(a.number);
  b.sys.door_users.push_back(sysop);
  b.messages = sample::make_messages(5, b.sys);
  sample::HudsonMessage mine{
      .from = b.sys.users[1].name, .to = b.caller().name, .subject = "For you"};
  mine.attr = formats::kHudsonPrivate;
  sample::HudsonMessage secret{
      .from = b.sys.users[1].name, .to = b.sys.sysop, .subject = "The SysOp's secret"};
  secret.attr = formats::kHudsonPrivate;
  b.messages.push_back(mine);
  b.messages.push_back(secret);
  b.write();
  // The drop file names the SysOp; the exit information still holds the caller's record.
  const std::string drop_path = b.layout.node + "/dorinfo1.def";
  std::vector<std::string> lines;
  std::istringstream drop(slurp(drop_path));
  for (std::string line; std::getline(drop, line);) lines.push_back(line);
  ASSERT_GE(lines.size(), 8u);
  const size_t blank = b.sys.sysop.find(' ');
  lines[6] = b.sys.sysop.substr(0, blank);
  lines[7] = b.sys.sysop.substr(blank + 1);
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  std::ofstream(drop_path, std::ios::binary) << text;

  Session s(b.launch());
  ASSERT_TRUE(s.wait_for_console("Message(s) Addressed to You:"));
  ASSERT_TRUE(pack_the_defaults(s));
  ASSERT_TRUE(s.wait_for_console("Read\" to "));
  ASSERT_TRUE(s.type_on_console("n"));
  EXPECT_TRUE(s.expect_exit(1));

  const std::string& console = s.console_received();
  EXPECT_EQ(console.find("You are Point 42"), std::string::npos) << printable(console);
  const std::string text_of_bundle = b.bundle_text();
  EXPECT_NE(text_of_bundle.find("All Your Private Mail plus Eligible 'Public' Mail"),
            std::string::npos);
  EXPECT_NE(text_of_bundle.find("For you"), std::string::npos);
  EXPECT_EQ(text_of_bundle.find("The SysOp's secret"), std::string::npos);
  const std::string log = slurp(b.root + "/RA/RA.LOG");
  EXPECT_NE(log.find("DORINFO1.DEF names the caller \"" + b.sys.sysop +
                     "\", the exit information's user record \"" + b.caller().name + "\""),
            std::string::npos)
      << log;
}

TEST(HostsE2e, LayoutsThatFitNeitherGenerationEndTheDoorWithNothingWritten) {
  struct Case {
    const char* what;
    bool ra250;
    const char* file;  // relative to the root
    size_t size;       // cut or grown to this
    int code;
    const char* text;
  };
  // The sizes are chosen to fit one generation only. 158 * 5 is 790, less than one 1016-byte
  // record; 1016 * 3 is 3048, which leaves 46 over when divided by 158; 25600 leaves 64 over when
  // divided by 224.
  for (const Case& c : {
           Case{"an older exit information on a 2.50 system", true, "NODE1/exitinfo.bbs", 453, 98,
                "EXITINFO.BBS is 453 bytes, not 2363 as CONFIG.RA 2.50 needs"},
           Case{"a 2.50 exit information on an older system", false, "NODE1/EXITINFO.BBS", 2363, 98,
                "EXITINFO.BBS has the 2.50 layout, the configuration not"},
           Case{"a version word 2.50 on a CONFIG.RA of another size", true, "RA/CONFIG.RA", 3186,
                86, "CONFIG.RA says version 2.50 but is not 6331 bytes"},
           Case{"older area records on a 2.50 system", true, "RA/MESSAGES.RA", 25600, 84,
                "MESSAGES.RA does not hold 224-byte records (CONFIG.RA 2.50)"},
           Case{"2.50 area records on an older system", false, "RA/MESSAGES.RA", 224 * 10, 84,
                "MESSAGES.RA holds 2.50 records, the configuration is older"},
           Case{"older user records on a 2.50 system", true, "RA/USERS.BBS", 158 * 5, 18,
                "USERS.BBS does not hold 1016-byte records (CONFIG.RA 2.50)"},
           Case{"2.50 user records on an older system", false, "RA/USERS.BBS", 1016 * 3, 18,
                "USERS.BBS holds 2.50 records, the configuration is older"},
       }) {
    SCOPED_TRACE(c.what);
    sample::Options o;
    o.seed = 5;
    o.ra = true;
    o.ra250 = c.ra250;
    sample::System sys = sample::make_system(o);
    std::string root = platform::testing::make_temp_dir("layout.");
    auto layout = sample::write_system(sys, root);
    ASSERT_TRUE(layout.has_value());
    // Cutting keeps the start of the file, so CONFIG.RA still has its version word at the smaller
    // size. Growing fills the new part with zeros.
    fs::resize_file(root + "/" + c.file, c.size);
    // Taken after the resize, so the fault itself does not show up as a change made by the door.
    const auto before = tree(root);
    const std::string log_path = root + "/RA/RA.LOG";

    Launch l;
    l.program = std::string(std::getenv("OMV_BIN")) + "/maildoor";
    l.cwd = layout->node;
    l.env = {{"MAILDOOR_DRIVES", layout->drives}, {"RA", layout->ra}};
    l.unset_env = {"KRNODE", "SUPER", "MAILDOOR_CONSOLE", "MAILDOOR_LINE"};
    {
      // The inner block ends the session before the tree is read again, so the second snapshot is
      // not taken while it is still open.
      Session s(l);
      EXPECT_TRUE(
          s.wait_for_console(std::string("**ERROR ") + std::to_string(c.code) + "** " + c.text));
      EXPECT_TRUE(s.expect_exit(c.code));
    }
    auto after = tree(root);
    // Must come before after[log_path], since operator[] on a map would add an empty entry for a
    // missing file.
    ASSERT_TRUE(after.contains(log_path));
    EXPECT_NE(after[log_path].find(std::string("***ERROR*** ") + c.text), std::string::npos)
        << after[log_path];
    // The log is the one expected addition besides the lock. With both taken out, the two trees
    // have to be equal.
    after.erase(log_path);
    // The door's own lock on its node is no BBS data; it is taken before any file is read.
    EXPECT_TRUE(after.erase(layout->node + "/MAILDOOR.LCK"));
    EXPECT_EQ(after, before);
    fs::remove_all(root);
  }
}

// A CONFIG.RA the door cannot reach is reported as missing on either generation, never as a
// 2.50 exit information beside an older configuration.
TEST(HostsE2e, AConfigurationThatCannotBeReachedIsReportedAsMissing) {
  struct Case {
    const char* what;
    bool ra250;
    bool remove;         // CONFIG.RA removed
    const char* drives;  // MAILDOOR_DRIVES instead of the system's, or unset when null
  };
  // An empty string stands for the system's own drive map, so in those rows the missing file is
  // the only fault.
  for (const Case& c : {
           Case{"2.50, CONFIG.RA removed", true, true, ""},
           Case{"2.50, no drive map", true, false, nullptr},
           Case{"2.50, a mistyped drive map", true, false, "C=/no/such/drive"},
           Case{"older, CONFIG.RA removed", false, true, ""},
       }) {
    SCOPED_TRACE(c.what);
    sample::Options o;
    o.seed = 5;
    o.ra = true;
    o.ra250 = c.ra250;
    sample::System sys = sample::make_system(o);
    std::string root = platform::testing::make_temp_dir("noconfig.");
    auto layout = sample::write_system(sys, root);
    ASSERT_TRUE(layout.has_value());
    if (c.remove) {
      // remove() returns false if there was nothing to delete, so this also shows that the sample
      // had written the file.
      ASSERT_TRUE(fs::remove(root + "/RA/CONFIG.RA"));
    }
    const auto before = tree(root);

    Launch l;
    l.program = std::string(std::getenv("OMV_BIN")) + "/maildoor";
    l.cwd = layout->node;
    l.env = {{"RA", layout->ra}};
    l.unset_env = {"KRNODE", "SUPER", "MAILDOOR_CONSOLE", "MAILDOOR_LINE"};
    // Null removes the variable, an empty string gives the layout's map, and other text is passed
    // on as it is. Null has to be tested first, because *c.drives reads the first character.
    if (!c.drives) {
      l.unset_env.push_back("MAILDOOR_DRIVES");
    } else {
      l.env.emplace_back("MAILDOOR_DRIVES", *c.drives ? std::string(c.drives) : layout->drives);
    }
    {
      Session s(l);
      EXPECT_TRUE(s.wait_for_console("Can't find CONFIG.RA file..."));
      EXPECT_TRUE(s.expect_exit(86));
      // Checked after the exit, when the output is complete: the call ended with 86 and no error
      // 98 was shown along the way.
      EXPECT_EQ(s.console_received().find("ERROR 98"), std::string::npos)
          << printable(s.console_received());
    }
    auto after = tree(root);
    // erase() returns the number of entries removed, so this checks that the lock file is there
    // and also takes it out before the comparison.
    EXPECT_TRUE(after.erase(layout->node + "/MAILDOOR.LCK"));
    EXPECT_EQ(after, before);
    fs::remove_all(root);
  }
}

}  // namespace
}  // namespace e2e
