// Packing, download and reply upload in real processes: the door's archivers and DSZ through
// PATH, a caller on a socket or telnet line running lrzsz's own rz and sz.
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "formats/door_user.h"
#include "platform/testing/file_bytes.h"
#include "platform/testing/temp_dir.h"
#include "tests/harness/harness.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string bin_dir() { return std::getenv("OMV_BIN"); }
std::string probe() { return bin_dir() + "/../tests/tools/transfer_probe"; }

std::string read(const fs::path& p) { return platform::testing::slurp(p); }

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The files of a directory by upper-cased name, with their contents.
std::map<std::string, std::string> files_in(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.is_regular_file()) out[upper(e.path().filename().string())] = read(e.path());
  return out;
}

const std::map<std::string, std::string> kBundle = {
    {"BAT1MAIL.OMV", "the messages\r\n"},
    {"MAIL1IDX.OMV", "the index"},
    {"USER1.OMV", "the user"},
    {"SUMMARY1.OMV", "the summary\r\n"},
    {"AREAS1.OMV", "the areas"},
    {"ACCESS1.OMV", "the access file"},
};

// A BBS drive C holding the node's directory NODE1, its upload directory DVN and, apart from
// it, the caller's own directory.
class Call {
 public:
  Call() {
    root = platform::testing::make_temp_dir("transfer.");
    node = root / "C/NODE1";
    caller = root / "caller";
    for (const auto& d : {node, caller, root / "C/DVN"}) fs::create_directories(d);
    write(node / "DORINFO1.DEF",
          "The Hub\r\nAnn\r\nSysop\r\nCOM2\r\n2400 BAUD,N,8,1\r\n0\r\nJoe\r\n"
          "Caller\r\nTown\r\n0\r\n100\r\n45\r\n");
  }
  ~Call() { fs::remove_all(root); }
  static void write(const fs::path& p, const std::string& content) {
    std::ofstream(p, std::ios::binary) << content;
  }
  void write_bundle() const {
    for (const auto& [name, content] : kBundle) write(node / name, content);
    write(node / "BAT2MAIL.OMV", "another node's bundle");
    write(node / "NOTES.TXT", "not for the caller");
  }
  // DVN_CONF.SYS with the caller configured and `uploaded` mailbags counted.
  void write_door_user(uint16_t uploaded) const {
    formats::DoorUserRecord r = formats::new_door_user("JOE CALLER");
    formats::set_defaults_marker(r);
    r.mailbags_uploaded = uploaded;
    std::ofstream out(node / "DVN_CONF.SYS", std::ios::binary);
    for (const auto& rec : {formats::door_user_sentinel(std::byte{0}), formats::encode(r),
                            formats::door_user_sentinel(std::byte{0xFF})})
      out.write(reinterpret_cast<const char*>(rec.data()),
                static_cast<std::streamsize>(rec.size()));
  }
  uint16_t mailbags_uploaded() const {
    std::string bytes = read(node / "DVN_CONF.SYS");
    std::vector<std::byte> rec(formats::kDoorUserSize);
    std::transform(bytes.begin() + formats::kDoorUserSize,
                   bytes.begin() + 2 * formats::kDoorUserSize, rec.begin(),
                   [](char c) { return static_cast<std::byte>(c); });
    auto r = formats::decode_door_user(rec);
    return r ? r->mailbags_uploaded : 0xFFFF;
  }
  Launch launch(std::vector<std::string> args, CallerLine line = CallerLine::socket) const {
    Launch l;
    l.program = probe();
    l.args = std::move(args);
    l.cwd = node.string();
    l.line = line;
    l.unset_env = {"KRNODE", "RA", "SUPER", "MAILDOOR_CONSOLE", "MKOMV_INDIR"};
    l.env = {{"PATH", bin_dir() + ":" + std::getenv("PATH")},
             {"MAILDOOR_DRIVES", "C=" + (root / "C").string()}};
    return l;
  }
  // A stand-in `name` running the shell `script`, in the directory it returns.
  fs::path fake_program(const std::string& name, const std::string& script) const {
    const fs::path fakes = root / "fakes";
    fs::create_directories(fakes);
    write(fakes / name, script);
    fs::permissions(fakes / name, fs::perms::owner_all);
    return fakes;
  }
  // The launch finds the programs in `dir` before any other.
  static void put_first_on_path(Launch& l, const fs::path& dir) {
    for (auto& [name, value] : l.env)
      if (name == "PATH") value = dir.string() + ":" + value;
  }
  std::string log() const { return read(node / "SYSTEM.LOG"); }

  fs::path root, node, caller;
};

struct PackerCase {
  const char* packer;
  const char* archive;  // as sent: a new door user has named mailbags
  const char* extract;  // the caller's command that unpacks it into the current directory
};

class DownloadE2e : public ::testing::TestWithParam<PackerCase> {};

TEST_P(DownloadE2e, CallerReceivesTheBundleByZmodem) {
  const PackerCase& c = GetParam();
  Call call;
  call.write_bundle();
  Session s(call.launch({std::string("packer=") + c.packer, "protocol=3", "fast"}));
  ASSERT_TRUE(s.wait_for_caller("READY\r\n"));
  ASSERT_TRUE(s.send_as_caller("D"));
  ASSERT_TRUE(s.wait_for_caller(std::string("File \" ") + c.archive + " \" = "));
  ASSERT_TRUE(
      s.wait_for_caller("Z-modem\r\n\r\n\aStart the transfer protocol on your end now...\r\n\n"));
  EXPECT_EQ(s.run_as_caller({"rz", "--keep-uppercase"}, call.caller.string(), 30s), 0);
  EXPECT_TRUE(s.wait_for_caller("<DELIVERY 1 LAST-READ ALLOWED>"));
  ASSERT_TRUE(s.send_as_caller("Q"));
  EXPECT_TRUE(s.expect_exit(0));

  ASSERT_TRUE(fs::exists(call.caller / c.archive)) << printable(s.caller_received());
  fs::path out = call.root / "unpacked";
  fs::create_directories(out);
  std::string cmd = "cd '" + out.string() + "' && " + c.extract + " '" +
                    (call.caller / c.archive).string() + "' >/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  EXPECT_EQ(files_in(out), kBundle);
  EXPECT_FALSE(fs::exists(call.node / c.archive));  // sent, so deleted
  EXPECT_NE(call.log().find("  DVN **DOWNLOAD** " +
                            std::string(c.packer[0] == '2'   ? "PKZIP"
                                        : c.packer[0] == '3' ? "LHARC"
                                                             : "PKARC") +
                            " User Downloaded 3 Messages\r\n"),
            std::string::npos)
      << call.log();
}

INSTANTIATE_TEST_SUITE_P(Packers, DownloadE2e,
                         ::testing::Values(PackerCase{"2", "UNKNOWN1.ZXR", "unzip -q"},
                                           PackerCase{"0", "UNKNOWN1.AXR", "arc x"},
                                           PackerCase{"3", "UNKNOWN1.LXR", "lhasa x"}),
                         [](const auto& p) { return std::string(p.param.archive).substr(9); });

TEST(TransferE2e, CallerHangingUpDuringTheDownloadIsACarrierLoss) {
  for (CallerLine line : {CallerLine::socket, CallerLine::telnet}) {
    SCOPED_TRACE(line == CallerLine::telnet ? "telnet" : "socket");
    Call call;
    call.write_bundle();
    Session s(call.launch({"packer=2", "protocol=3", "fast"}, line));
    ASSERT_TRUE(s.wait_for_caller("READY\r\n"));
    ASSERT_TRUE(s.send_as_caller("D"));
    ASSERT_TRUE(s.wait_for_caller("Start the transfer protocol on your end now...\r\n\n"));
    ASSERT_TRUE(
        s.wait_for_caller("**\x18"
                          "B00"));  // the sender has begun
    s.hang_up();
    EXPECT_TRUE(s.expect_exit(102, 60s));
    EXPECT_EQ(s.console_received().find("<DELIVERY"), std::string::npos);
    EXPECT_NE(call.log().find("DVN ***ERROR*** CODE=102 -+- Carrier Lost!"), std::string::npos)
        << call.log();
    EXPECT_EQ(call.log().find("**DOWNLOAD**"), std::string::npos) << call.log();
  }
}

TEST(TransferE2e, ADownloadGivenUpIsLoggedWithTheProgramAndItsExitStatus) {
  Call call;
  call.write_bundle();
  const fs::path fakes = call.fake_program("DSZ", "#!/bin/sh\nexit 3\n");
  Launch l = call.launch({"packer=2", "protocol=3", "fast"});
  Call::put_first_on_path(l, fakes);
  Session s(l);
  ASSERT_TRUE(s.wait_for_caller("READY\r\n"));
  ASSERT_TRUE(s.send_as_caller("D"));
  ASSERT_TRUE(s.wait_for_caller("Select Protocol and Try Again? (Y/n) "));
  ASSERT_TRUE(s.send_as_caller("N"));
  ASSERT_TRUE(s.wait_for_caller("<DELIVERY "));
  ASSERT_TRUE(s.send_as_caller("Q"));
  EXPECT_TRUE(s.expect_exit(0));
  const std::string log = call.log();
  const size_t at = log.find(" DVN diagnostic: DSZ CON handshake ");
  ASSERT_NE(at, std::string::npos) << log;
  EXPECT_NE(log.find(": ended with exit status 3\r\n", at), std::string::npos) << log;
  EXPECT_EQ(log.find("**DOWNLOAD**"), std::string::npos) << log;
  EXPECT_NE(s.console_received().find("maildoor: DSZ CON handshake "), std::string::npos);
}

// Every byte value, the pairs a telnet filter could fold, double or take for a command, and
// noise that no archiver can shrink.
std::string telnet_hard_bytes() {
  std::string b;
  for (int c = 0; c < 256; ++c) b += static_cast<char>(c);
  b += std::string("\xff\xff\r\0\r\n\xff\xfd\x00\xff\xfa\x18\xff\xf0\r", 15);
  uint32_t x = 12345;
  for (int i = 0; i < 60000; ++i) {
    x = x * 1103515245u + 12345u;
    b += static_cast<char>(x >> 23);
  }
  return b;
}

TEST(TransferE2e, TelnetLineCarriesTheDownloadAndTheReplyIntact) {
  const std::string hard = telnet_hard_bytes();
  Call call;
  call.write_bundle();
  Call::write(call.node / "BAT1MAIL.OMV", hard);
  call.write_door_user(0);
  Call::write(call.caller / "MYBBS__1.ZXR", hard);
  Session s(call.launch({"packer=2", "protocol=3", "fast"}, CallerLine::telnet));
  ASSERT_TRUE(s.wait_for_caller("READY\r\n"));

  ASSERT_TRUE(s.send_as_caller("D"));
  ASSERT_TRUE(s.wait_for_caller("Start the transfer protocol on your end now...\r\n\n"));
  EXPECT_EQ(s.run_as_caller({"rz", "--keep-uppercase"}, call.caller.string(), 30s), 0);
  ASSERT_TRUE(s.wait_for_caller("<DELIVERY 1 LAST-READ ALLOWED>"));
  std::string archive = read(call.caller / "UNKNOWN1.ZXR");
  ASSERT_NE(archive.find('\xff'), std::string::npos) << archive.size();
  fs::path out = call.root / "unpacked";
  fs::create_directories(out);
  std::string cmd = "cd '" + out.string() + "' && unzip -q '" +
                    (call.caller / "UNKNOWN1.ZXR").string() + "' >/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  auto expected = kBundle;
  expected["BAT1MAIL.OMV"] = hard;
  EXPECT_TRUE(files_in(out) == expected);

  ASSERT_TRUE(s.send_as_caller("U"));
  ASSERT_TRUE(s.wait_for_caller("Start the transfer protocol on your end now...\r\n\n"));
  EXPECT_EQ(s.run_as_caller({"sz", "MYBBS__1.ZXR"}, call.caller.string(), 30s), 0);
  EXPECT_TRUE(s.wait_for_caller("<UPLOADED 1>"));
  EXPECT_TRUE(read(call.root / "C/DVN/MYBBS__1.ZXR") == hard);

  // Keys after both transfers are the door's again.
  ASSERT_TRUE(s.send_as_caller("Q"));
  EXPECT_TRUE(s.expect_exit(0));
}

TEST(TransferE2e, ReplyMailbagSentWithSzLandsInTheUploadDirectory) {
  Call call;
  call.write_door_user(4);
  Call::write(call.caller / "MYBBS__1.ZXR", "the caller's replies");
  Session s(call.launch({"protocol=3"}));
  ASSERT_TRUE(s.wait_for_caller("READY\r\n"));
  ASSERT_TRUE(s.send_as_caller("U"));
  ASSERT_TRUE(
      s.wait_for_caller("Z-modem\r\n\r\n\aStart the transfer protocol on your end now...\r\n\n"));
  EXPECT_EQ(s.run_as_caller({"sz", "MYBBS__1.ZXR"}, call.caller.string(), 30s), 0);
  EXPECT_TRUE(s.wait_for_caller("Thank you for your Response!\r\n\n"));
  EXPECT_TRUE(s.wait_for_caller("<UPLOADED 1>"));
  ASSERT_TRUE(s.send_as_caller("Q"));
  EXPECT_TRUE(s.expect_exit(0));

  EXPECT_EQ(read(call.root / "C/DVN/MYBBS__1.ZXR"), "the caller's replies");
  EXPECT_FALSE(fs::exists(call.node / "MYBBS__1.ZXR"));
  EXPECT_NE(call.log().find("  DVN **UPLOAD** User Uploaded New Response Mailbag\r\n"),
            std::string::npos)
      << call.log();
  EXPECT_EQ(call.mailbags_uploaded(), 5);
}

// Before this fix the second mailbag of the same name was skipped by the receiver, yet thanked,
// logged and counted.
TEST(TransferE2e, TwoMailbagsOfOneNameAreBothKept) {
  Call call;
  call.write_door_user(4);
  Session s(call.launch({"protocol=3"}));
  ASSERT_TRUE(s.wait_for_caller("READY\r\n"));
  for (const char* replies : {"the first replies", "the second replies"}) {
    SCOPED_TRACE(replies);
    Call::write(call.caller / "MYBBS__1.ZXR", replies);
    ASSERT_TRUE(s.send_as_caller("U"));
    ASSERT_TRUE(s.wait_for_caller("Start the transfer protocol on your end now...\r\n\n"));
    EXPECT_EQ(s.run_as_caller({"sz", "MYBBS__1.ZXR"}, call.caller.string(), 30s), 0);
    EXPECT_TRUE(s.wait_for_caller("Thank you for your Response!\r\n\n"));
  }
  EXPECT_TRUE(s.wait_for_caller("<UPLOADED 1>"));
  ASSERT_TRUE(s.send_as_caller("Q"));
  EXPECT_TRUE(s.expect_exit(0));

  EXPECT_TRUE(files_in(call.root / "C/DVN") ==
              (std::map<std::string, std::string>{{"MYBBS__1.ZXR", "the first replies"},
                                                  {"MYBBS_~1.ZXR", "the second replies"}}));
  EXPECT_EQ(call.mailbags_uploaded(), 6);
}

// Before this fix a killed door left its archiver or its transfer program running on: a
// transfer kept sending the mailbag, unlogged.
TEST(TransferE2e, ChildrenEndWithAKilledDoor) {
  // This test adopts the door's orphans, so it sees how they end.
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  for (const char* stuck : {"PKZIP", "DSZ"}) {
    SCOPED_TRACE(stuck);
    Call call;
    call.write_bundle();
    // It does not end at the hang-up of the console's terminal, as a program on a socket line
    // would never see one.
    const fs::path fakes =
        call.fake_program(stuck, "#!/bin/sh\ntrap '' HUP\necho $$ >\"$0.pid\"\nexec sleep 60\n");
    Launch l = call.launch({"packer=2", "protocol=3", "fast"});
    Call::put_first_on_path(l, fakes);
    Session s(l);
    ASSERT_TRUE(s.wait_for_caller("READY\r\n"));
    ASSERT_TRUE(s.send_as_caller("D"));
    fs::path pid_file = fakes / (std::string(stuck) + ".pid");
    for (int i = 0; i < 200 && read(pid_file).empty(); ++i) usleep(50'000);
    std::string pid_text = read(pid_file);
    ASSERT_FALSE(pid_text.empty());
    s.signal(SIGKILL);
    EXPECT_EQ(s.wait_exit(), 128 + SIGKILL);
    pid_t child = static_cast<pid_t>(std::stoi(pid_text));
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  }
  prctl(PR_SET_CHILD_SUBREAPER, 0);
}

TEST(TransferE2e, SigtermOrSighupEndsTheChildAndTheCallAtOnce) {
  struct Case {
    const char* stuck;
    int signal;
  };
  for (const Case& c :
       {Case{"PKZIP", SIGTERM}, Case{"PKZIP", SIGHUP}, Case{"DSZ", SIGTERM}, Case{"DSZ", SIGHUP}}) {
    SCOPED_TRACE(std::string(c.stuck) + " " + std::to_string(c.signal));
    Call call;
    call.write_bundle();
    // A program that would not end of itself, nor when asked to: only SIGKILL ends it.
    const fs::path fakes = call.fake_program(
        c.stuck, "#!/bin/sh\ntrap '' HUP TERM\necho $$ >\"$0.pid\"\nexec sleep 60\n");
    Launch l = call.launch({"packer=2", "protocol=3", "fast"});
    Call::put_first_on_path(l, fakes);
    Session s(l);
    ASSERT_TRUE(s.wait_for_caller("READY\r\n"));
    ASSERT_TRUE(s.send_as_caller("D"));
    fs::path pid_file = fakes / (std::string(c.stuck) + ".pid");
    for (int i = 0; i < 200 && read(pid_file).empty(); ++i) usleep(50'000);
    std::string pid_text = read(pid_file);
    ASSERT_FALSE(pid_text.empty());
    s.signal(c.signal);
    // Long before the program's minute is up.
    EXPECT_TRUE(s.expect_exit(102, 20s));
    EXPECT_EQ(kill(static_cast<pid_t>(std::stoi(pid_text)), 0), -1);  // ended and reaped
    EXPECT_NE(call.log().find("DVN ***ERROR*** CODE=102 -+- Carrier Lost!"), std::string::npos)
        << call.log();
    EXPECT_EQ(call.log().find("**ERROR** Executing"), std::string::npos) << call.log();
    EXPECT_EQ(call.log().find("**DOWNLOAD**"), std::string::npos) << call.log();
  }
}

// On a pty the sender's flush of its terminal, right after its last frame, would discard that
// frame before the caller's receiver read it; the receiver then sent its end frame again and
// took the next question for noise. The race is likely, not certain, so the call is repeated.
TEST(TransferE2e, OnAPtyTheReceiverGetsTheLastFrameAndTheNextTextComesOnce) {
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    Call call;
    call.write_bundle();
    Session s(call.launch({"packer=2", "protocol=3", "fast"}, CallerLine::pty));
    ASSERT_TRUE(s.wait_for_caller("READY\r\n"));
    ASSERT_TRUE(s.send_as_caller("D"));
    ASSERT_TRUE(s.wait_for_caller("Start the transfer protocol on your end now...\r\n\n"));
    const size_t before = s.caller_received().size();
    EXPECT_EQ(s.run_as_caller({"rz", "--keep-uppercase"}, call.caller.string(), 60s), 0);
    EXPECT_TRUE(s.wait_for_caller("<DELIVERY 1 LAST-READ ALLOWED>\r\n"));
    ASSERT_TRUE(s.send_as_caller("Q"));
    EXPECT_TRUE(s.expect_exit(0));
    EXPECT_EQ(s.caller_received().substr(before), "\r\n<DELIVERY 1 LAST-READ ALLOWED>\r\n")
        << printable(s.caller_received().substr(before));
    EXPECT_TRUE(fs::exists(call.caller / "UNKNOWN1.ZXR"));
  }
}

// What the door's programs say on standard error goes to the SysOp's log, whatever the line: on
// a stdio line the door's standard error may be the caller's terminal, as here, and it never
// goes into the caller's bytes; on an fd or telnet line it is the SysOp's terminal (which a BBS
// often discards), and there it waits until the door has given the terminal back.
TEST(TransferE2e, WhatTheProgramsSayOnStandardErrorIsLoggedNotSentToTheCaller) {
  struct Case {
    const char* what;
    std::vector<const char*> on_path;  // the only programs the door and the adapters find
    const char* said;                  // the adapter's line on its standard error
    bool console = false;              // a local console device (here a file) is set
    CallerLine line = CallerLine::none;
  };
  const Case cases[] = {
      {"an archiver whose tool is missing", {"PKZIP", "DSZ"}, "PKZIP: cannot start zip"},
      {"a transfer program whose tool is missing", {"PKZIP", "DSZ", "zip"}, "DSZ: cannot start sz"},
      {"with a console device, which shows it too",
       {"PKZIP", "DSZ"},
       "PKZIP: cannot start zip",
       true},
      {"an archiver on an fd line",
       {"PKZIP", "DSZ"},
       "PKZIP: cannot start zip",
       false,
       CallerLine::socket},
      {"a transfer program on an fd line",
       {"PKZIP", "DSZ", "zip"},
       "DSZ: cannot start sz",
       false,
       CallerLine::socket},
      {"an archiver on a telnet line",
       {"PKZIP", "DSZ"},
       "PKZIP: cannot start zip",
       false,
       CallerLine::telnet},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Call call;
    call.write_bundle();
    fs::path path = call.root / "path";
    fs::create_directories(path);
    for (const char* name : c.on_path) {
      const fs::path own = fs::path(bin_dir()) / name;
      fs::create_symlink(fs::exists(own) ? own : fs::path("/usr/bin") / name, path / name);
    }
    Launch l = call.launch({"packer=2", "protocol=3", "fast"}, c.line);
    for (auto& [name, value] : l.env)
      if (name == "PATH") value = path.string();
    if (c.line == CallerLine::none) l.env.emplace_back("MAILDOOR_LINE", "stdio");
    const fs::path console = call.root / "console";
    if (c.console) {
      Call::write(console, "");
      std::erase(l.unset_env, "MAILDOOR_CONSOLE");
      l.env.emplace_back("MAILDOOR_CONSOLE", console.string());
    }
    Session s(l);
    ASSERT_TRUE(s.wait_for_console("READY\r\n"));
    ASSERT_TRUE(s.type_on_console("D"));
    if (std::string(c.said).starts_with("DSZ")) {
      ASSERT_TRUE(s.wait_for_console("Select Protocol and Try Again? (Y/n) "));
      ASSERT_TRUE(s.type_on_console("N"));
    }
    ASSERT_TRUE(s.wait_for_console("<DELIVERY "));
    const size_t drawn = s.console_received().size();
    ASSERT_TRUE(s.type_on_console("Q"));
    EXPECT_TRUE(s.expect_exit(0));
    const std::string name = std::string(c.said).substr(0, std::string(c.said).find(':'));
    EXPECT_NE(call.log().find(" DVN diagnostic: " + name + " said: " + c.said + "\r\n"),
              std::string::npos)
        << call.log();
    EXPECT_EQ(s.caller_received().find("cannot start"), std::string::npos)
        << printable(s.caller_received());
    const std::string& seen = s.console_received();
    if (c.line == CallerLine::none) {
      EXPECT_EQ(seen.find("cannot start"), std::string::npos) << printable(seen);
    } else {
      // Once, as the diagnostic, after the door's last drawing and the terminal's reset.
      EXPECT_EQ(seen.find("cannot start"), seen.rfind("cannot start")) << printable(seen);
      ASSERT_NE(seen.find("maildoor: " + name + " said: "), std::string::npos) << printable(seen);
      EXPECT_GT(seen.find("maildoor: " + name + " said: " + c.said + "\r\n"),
                seen.find("\x1b[r", drawn))
          << printable(seen);
    }
    if (c.console) {
      EXPECT_NE(read(console).find("maildoor: " + name + " said: " + c.said + "\n"),
                std::string::npos)
          << printable(read(console));
    }
  }
}

// When the door's standard error is the caller's line (here the fd:3 line is also descriptor 2),
// what the programs say is caught for the log; a program that did its work said nothing the
// SysOp needs. Before this fix every transfer left sz's or rz's progress lines in the log.
TEST(TransferE2e, WhatAProgramSaidIsLoggedOnlyWhenItFailed) {
  Call call;
  call.write_bundle();
  call.write_door_user(0);
  Call::write(call.caller / "MYBBS__1.ZXR", "the caller's replies");
  Launch l = call.launch({"packer=2", "protocol=3", "fast"});
  l.prefix = {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&3"};
  Session s(l);
  ASSERT_TRUE(s.wait_for_caller("READY\r\n"));
  ASSERT_TRUE(s.send_as_caller("D"));
  ASSERT_TRUE(s.wait_for_caller("Start the transfer protocol on your end now...\r\n\n"));
  EXPECT_EQ(s.run_as_caller({"rz", "--keep-uppercase"}, call.caller.string(), 60s), 0);
  ASSERT_TRUE(s.wait_for_caller("<DELIVERY 1 LAST-READ ALLOWED>"));
  ASSERT_TRUE(s.send_as_caller("U"));
  ASSERT_TRUE(s.wait_for_caller("Start the transfer protocol on your end now...\r\n\n"));
  EXPECT_EQ(s.run_as_caller({"sz", "MYBBS__1.ZXR"}, call.caller.string(), 60s), 0);
  ASSERT_TRUE(s.wait_for_caller("<UPLOADED 1>"));
  ASSERT_TRUE(s.send_as_caller("Q"));
  EXPECT_TRUE(s.expect_exit(0));
  const std::string log = call.log();
  EXPECT_NE(log.find("**DOWNLOAD** PKZIP User Downloaded 3 Messages"), std::string::npos) << log;
  EXPECT_NE(log.find("**UPLOAD** User Uploaded New Response Mailbag"), std::string::npos) << log;
  EXPECT_EQ(log.find(" said: "), std::string::npos) << log;
}

}  // namespace
}  // namespace e2e
