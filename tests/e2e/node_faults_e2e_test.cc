// Local calls on a sample board that meet faults of the node and its files: a second door on
// the same node directory, the terminal going away, links planted under the door's file names,
// a setup file's warnings under NoBeep, and a door user file that cannot be written.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/door_user.h"
#include "tests/e2e/sample_board.h"
#include "tests/harness/harness.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

const char* const kBundle[] = {"BAT1MAIL.OMV", "MAIL1IDX.OMV", "SUMMARY1.OMV",
                               "AREAS1.OMV",   "USER1.OMV",    "ACCESS1.OMV"};

// A launch that finds the archivers: the build's programs first on PATH.
Launch with_programs(Launch l) {
  l.env.emplace_back("PATH", std::string(std::getenv("OMV_BIN")) + ":" + std::getenv("PATH"));
  return l;
}

// The node directory of a board that is not a RemoteAccess one, under its drive.
std::string node_file(const char* name) { return std::string("NODE1/") + name; }

TEST(NodeFaultsE2e, ASecondDoorOnATakenNodeEndsWithoutTouchingTheFirstsCall) {
  SampleBoard sys(false);
  Session first(sys.launch());
  ASSERT_TRUE(first.wait_for_console("Do you want to use the Dunvane (Y/N) ? "));
  const std::string bundle = sys.read(node_file("BAT1MAIL.OMV"));
  const std::string log = sys.read(node_file("SYSTEM.LOG"));

  Session second(sys.launch());
  EXPECT_TRUE(second.wait_for_console(
      "\r\nE r r o r  8 7 - This node is in use by another call - please try again later!\r\n"));
  EXPECT_TRUE(second.expect_exit(87));
  EXPECT_EQ(second.console_received().find("Found Rev"), std::string::npos)
      << printable(second.console_received());
  EXPECT_TRUE(fs::exists(sys.root + "/" + node_file("BAT1MAIL.OMV")));
  EXPECT_EQ(sys.read(node_file("BAT1MAIL.OMV")), bundle);
  EXPECT_EQ(sys.read(node_file("SYSTEM.LOG")), log);

  // The first call goes on as if nothing had happened.
  ASSERT_TRUE(first.type_on_console("n"));
  EXPECT_TRUE(first.expect_exit(0));

  // A door that dies without a word leaves the node free: the kernel drops its lock.
  Session killed(sys.launch());
  ASSERT_TRUE(killed.wait_for_console("(Y/N) ? "));
  killed.signal(SIGKILL);
  EXPECT_EQ(killed.wait_exit(), 128 + SIGKILL);
  Session next(sys.launch());
  EXPECT_TRUE(next.wait_for_console("Do you want to use the Dunvane (Y/N) ? "));
  ASSERT_TRUE(next.type_on_console("n"));
  EXPECT_TRUE(next.expect_exit(0));
}

TEST(NodeFaultsE2e, SigtermSighupAndAClosedTerminalEndALocalCallAsACarrierLoss) {
  for (int how : {SIGTERM, SIGHUP, 0}) {  // 0: the terminal closes
    SCOPED_TRACE(how);
    SampleBoard sys(false);
    Session s(sys.launch());
    ASSERT_TRUE(s.wait_for_console("Do you want to use the Dunvane (Y/N) ? "));
    if (how == 0)
      s.close_console();
    else
      s.signal(how);
    EXPECT_TRUE(s.expect_exit(103));
    EXPECT_NE(sys.read(node_file("SYSTEM.LOG")).find("DVN ***ERROR*** CODE=103 -+- Carrier Lost!"),
              std::string::npos)
        << sys.read(node_file("SYSTEM.LOG"));
    for (const char* name : kBundle)
      EXPECT_FALSE(fs::exists(sys.root + "/" + node_file(name))) << name;
  }
}

// Links under the names of the bundle's files and of DVN_CONF.NEW, to files outside the node.
void plant_links(const SampleBoard& sys, const std::vector<std::string>& names) {
  fs::create_directories(sys.root + "/OUTSIDE");
  for (const auto& name : names) {
    sys.write("OUTSIDE/" + name, "precious");
    fs::create_symlink(sys.root + "/OUTSIDE/" + name, sys.root + "/" + node_file(name.c_str()));
  }
}

void expect_targets_untouched(const SampleBoard& sys, const std::vector<std::string>& names) {
  for (const auto& name : names) EXPECT_EQ(sys.read("OUTSIDE/" + name), "precious") << name;
}

TEST(NodeFaultsE2e, LinksUnderTheDoorsFileNamesAreReplacedNeverWrittenThrough) {
  {
    SCOPED_TRACE("the bundle's files, in a pack");
    SampleBoard sys(false, "", false);
    const std::vector<std::string> names(std::begin(kBundle), std::end(kBundle));
    plant_links(sys, names);
    Session s(with_programs(sys.launch()));
    ASSERT_TRUE(s.wait_for_console("Press "));
    ASSERT_TRUE(s.type_on_console("\r"));
    ASSERT_TRUE(s.wait_for_console("(Y/N/L)"));
    ASSERT_TRUE(s.type_on_console("y"));
    ASSERT_TRUE(s.wait_for_console("\"Last Message Number Read\" to "));
    ASSERT_TRUE(s.type_on_console("y"));
    EXPECT_TRUE(s.expect_exit(1)) << printable(s.console_received());
    expect_targets_untouched(sys, names);
    // The mailbag holds the real files, not links to elsewhere.
    FILE* p = ::popen(("unzip -Z1 " + sys.root + "/NODE1/SAMPLE_1.ZXR").c_str(), "r");
    std::string listing;
    char buf[256];
    while (p && std::fgets(buf, sizeof buf, p)) listing += buf;
    if (p) ::pclose(p);
    EXPECT_EQ(listing,
              "BAT1MAIL.OMV\nMAIL1IDX.OMV\nUSER1.OMV\nSUMMARY1.OMV\nAREAS1.OMV\nACCESS1.OMV\n");
  }
  {
    SCOPED_TRACE("DVN_CONF.NEW, as a new user is added");
    SampleBoard sys(false);
    plant_links(sys, {"DVN_CONF.NEW"});
    const size_t before = fs::file_size(sys.root + "/" + node_file("DVN_CONF.SYS"));
    Session s(sys.launch());
    ASSERT_TRUE(s.wait_for_console("(Y/N) ? "));
    ASSERT_TRUE(s.type_on_console("y\rCPZ"));
    ASSERT_TRUE(s.wait_for_console("You have been assigned point # "));
    ASSERT_TRUE(s.type_on_console("MQ"));
    EXPECT_TRUE(s.expect_exit(0));
    expect_targets_untouched(sys, {"DVN_CONF.NEW"});
    const std::string conf = sys.root + "/" + node_file("DVN_CONF.SYS");
    EXPECT_FALSE(fs::is_symlink(conf));
    EXPECT_EQ(fs::file_size(conf), before + formats::kDoorUserSize);
    EXPECT_FALSE(fs::exists(fs::symlink_status(sys.root + "/" + node_file("DVN_CONF.NEW"))));
  }
}

TEST(NodeFaultsE2e, NoBeepHoldsForTheSetupFilesOwnWarnings) {
  for (bool no_beep : {false, true}) {
    SCOPED_TRACE(no_beep);
    SampleBoard sys(true);
    // No BBSID and no NetMail line on a RemoteAccess system: both warnings.
    sys.write(sys.node.substr(sys.root.size() + 1) + "/DVNSETUP.CFG",
              no_beep ? "NoBeep\r\n" : "NoBuff\r\n");
    Session s(sys.launch());
    ASSERT_TRUE(s.wait_for_console("(Y/N) ? "));
    ASSERT_TRUE(s.type_on_console("n"));
    EXPECT_TRUE(s.expect_exit(0));
    const std::string& seen = s.console_received();
    const std::string bell = no_beep ? "" : "\a";
    EXPECT_NE(seen.find("*WARNING* BBS ID Missing" + bell + "\r\n"), std::string::npos)
        << printable(seen);
    EXPECT_NE(seen.find("*WARNING* NetMail Board ID Missing" + bell + "\r\n"), std::string::npos)
        << printable(seen);
  }
}

TEST(NodeFaultsE2e, AFullDiskWhileAddingAUserIsLoggedWithItsCause) {
  SampleBoard sys(false);
  // Enough users before the caller's place that the new file outgrows the file-size limit,
  // which stands in for the full disk; the log and the bundle stay below it.
  std::string conf;
  auto put = [&conf](const auto& record) {
    conf.append(reinterpret_cast<const char*>(record.data()), record.size());
  };
  put(formats::door_user_sentinel(std::byte{0x00}));
  for (int i = 0; i < 150; ++i) {
    formats::DoorUserRecord r = formats::new_door_user("AARON USER " + std::to_string(100 + i));
    r.point = static_cast<int16_t>(i + 1);
    put(formats::encode(r));
  }
  put(formats::door_user_sentinel(std::byte{0xFF}));
  sys.write(node_file("DVN_CONF.SYS"), conf);
  Launch l = sys.launch();
  l.prefix = {"bash", "-c", "ulimit -f 8; exec \"$@\"", "_"};
  Session s(l);
  ASSERT_TRUE(s.wait_for_console("(Y/N) ? "));
  ASSERT_TRUE(s.type_on_console("y\rCPZ"));
  EXPECT_TRUE(s.wait_for_console("Unable to open DVN_CONF.SYS..."));
  EXPECT_TRUE(s.expect_exit(83));
  const std::string log = sys.read(node_file("SYSTEM.LOG"));
  EXPECT_NE(log.find("DVN ***ERROR*** Unable to write DVN_CONF.NEW: File too large\r\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(sys.read(node_file("DVN_CONF.SYS")), conf);
  EXPECT_FALSE(fs::exists(sys.root + "/" + node_file("DVN_CONF.NEW")));
}

// The door and the archivers copied under the board's root, where an ordinary user reaches them
// wherever the checkout lies; a launch of that door that finds them first on PATH.
Launch with_own_programs(const SampleBoard& sys) {
  const std::string dir = sys.root + "/programs";
  fs::create_directories(dir);
  for (const char* name : {"maildoor", "PKZIP", "PKARC", "LHARC", "DSZ", "mkomv"})
    fs::copy_file(bin(name), dir + "/" + name);
  Launch l = sys.launch();
  l.program = dir + "/maildoor";
  l.env.emplace_back("PATH", dir + ":" + std::getenv("PATH"));
  return l;
}

TEST(NodeFaultsE2e, AReadOnlyDoorUserFileIsNamedInTheLogWhenTheCallEnds) {
  SampleBoard sys(false, "", false);
  // Root may write any file: the door runs as an ordinary user for this case.
  Launch l = with_own_programs(sys);
  if (::geteuid() == 0) {
    for (const auto& e : fs::recursive_directory_iterator(sys.root))
      fs::permissions(e.path(), fs::perms::all, fs::perm_options::add);
    fs::permissions(sys.root, fs::perms::all, fs::perm_options::add);
    l.prefix = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  }
  fs::permissions(sys.root + "/" + node_file("DVN_CONF.SYS"),
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  Session s(l);
  ASSERT_TRUE(s.wait_for_console("Press ")) << printable(s.console_received());
  ASSERT_TRUE(s.type_on_console("\r"));
  ASSERT_TRUE(s.wait_for_console("(Y/N/L)"));
  ASSERT_TRUE(s.type_on_console("y"));
  ASSERT_TRUE(s.wait_for_console("\"Last Message Number Read\" to "));
  ASSERT_TRUE(s.type_on_console("y"));
  EXPECT_TRUE(s.wait_for_console("Unable to open DVN_CONF.SYS..."));
  EXPECT_TRUE(s.expect_exit(83));
  const std::string log = sys.read(node_file("SYSTEM.LOG"));
  EXPECT_NE(
      log.find("DVN ***ERROR*** Unable to open DVN_CONF.SYS for update: Permission denied\r\n"),
      std::string::npos)
      << log;
  // The call is over: its work files go, and the mailbag kept for the local caller stays.
  for (const char* name : kBundle)
    EXPECT_FALSE(fs::exists(sys.root + "/" + node_file(name))) << name;
  EXPECT_TRUE(fs::exists(sys.root + "/" + node_file("SAMPLE_1.ZXR")));
}

}  // namespace
}  // namespace e2e
