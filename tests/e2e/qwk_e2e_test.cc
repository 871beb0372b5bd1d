// A remote call that packs a QWK packet: the real door on a sample board, the caller's own rz,
// and Debian's QWK reader opening what arrived in a terminal (tmux on a socket of its own).
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include "platform/testing/file_bytes.h"
#include "platform/testing/temp_dir.h"
#include "tests/harness/harness.h"
#include "tools/sample_system.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// The sample board of seed 5 with its caller's saved defaults, on a remote call.
struct QwkBoard {
  explicit QwkBoard(bool qwk) {
    sample::Options o;
    o.seed = 5;
    o.remote = true;
    o.qwk = qwk;
    sys = sample::make_system(o);
    root = platform::testing::make_temp_dir("qwk.");
    auto l = sample::write_system(sys, root);
    EXPECT_TRUE(l.has_value()) << (l ? "" : l.error());
    if (l) layout = *l;
  }
  ~QwkBoard() { fs::remove_all(root); }

  Launch launch() const {
    Launch l;
    l.program = std::string(std::getenv("OMV_BIN")) + "/maildoor";
    l.cwd = layout.node;
    l.line = CallerLine::socket;
    const char* path = std::getenv("PATH");
    l.env = {{"MAILDOOR_DRIVES", layout.drives},
             {"PATH", std::string(std::getenv("OMV_BIN")) + ":" + (path != nullptr ? path : "")}};
    l.unset_env = {"KRNODE", "SUPER", "MAILDOOR_CONSOLE", "RA"};
    return l;
  }
  // The message base and the BBS's records of the caller, by file name.
  std::map<std::string, std::string> base_files() const {
    std::map<std::string, std::string> out;
    for (const char* name : {"MSGHDR.BBS", "MSGTXT.BBS", "MSGTOIDX.BBS", "MSGINFO.BBS",
                             "LASTREAD.BBS", "USERS.BBS", "EXITINFO.BBS"})
      out[name] = platform::testing::slurp(layout.node + "/" + name);
    return out;
  }

  sample::System sys;
  sample::Layout layout;
  std::string root;
};

// The whole call: the list of mail to the caller, the default groups taken, no reply, the
// packet received with rz into `caller_dir`, the last-read pointer moved.
::testing::AssertionResult call_and_receive(Session& s, const std::string& archive,
                                            const std::string& caller_dir) {
  if (auto r = s.wait_for_caller("Scanning message headers..."); !r) return r;
  for (int i = 0; i < 300; ++i) {
    const std::string& seen = s.caller_received();
    if (seen.find(" to Continue... ") != std::string::npos) {
      if (auto r = s.send_as_caller("\r"); !r) return r;
      break;
    }
    if (seen.find("(Y/N/L) ") != std::string::npos) break;
    std::this_thread::sleep_for(20ms);
  }
  if (auto r = s.wait_for_caller("Proceed? [& Logoff?] (Y/N/L) "); !r) return r;
  if (auto r = s.send_as_caller("Y"); !r) return r;
  if (auto r = s.wait_for_caller("Response Mailbag to Upload ? (Y/N) "); !r) return r;
  if (auto r = s.send_as_caller("N"); !r) return r;
  if (auto r = s.wait_for_caller("You Must DownLoad the Messages Now!  File \" " + archive + " \"");
      !r)
    return r;
  if (auto r = s.wait_for_caller("Start the transfer protocol on your end now...\r\n"); !r)
    return r;
  if (s.run_as_caller({"rz", "--keep-uppercase"}, caller_dir, 60s) != 0)
    return ::testing::AssertionFailure() << "rz failed";
  if (auto r = s.wait_for_caller("(Y/N) "); !r) return r;
  if (auto r = s.send_as_caller("Y"); !r) return r;
  return s.expect_exit(1);
}

// Debian's QWK reader in a detached tmux session on a socket of this test's own.
class Reader {
 public:
  Reader(const std::string& home, const std::string& packet) {
    socket_ = "qwk-e2e-" + std::to_string(::getpid());
    const std::string inner = "cd " + quote(home) + " && HOME=" + quote(home) + " TERM=xterm mm " +
                              quote(packet) + "; exec sleep 600";
    tmux("-f /dev/null new-session -d -x 100 -y 30 -s r " + quote(inner));
  }
  ~Reader() { tmux("kill-server"); }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  std::string screen() const {
    platform::testing::TempDir t;
    tmux("capture-pane -p -t r > " + quote(t / "pane"));
    return platform::testing::slurp(t / "pane");
  }
  void keys(const std::string& k) const { tmux("send-keys -t r " + k); }
  bool wait_for(const std::string& text, int polls = 300) const {
    for (int i = 0; i < polls; ++i) {
      if (screen().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }

 private:
  void tmux(const std::string& args) const {
    const std::string cmd = "tmux -L " + socket_ + " " + args + " 2>/dev/null";
    (void)std::system(cmd.c_str());
  }
  std::string socket_;
};

TEST(QwkE2e, ARemoteCallSendsAPacketTheReaderOpensAndTheBaseChangesAsForTheBundle) {
  // The same call once for the bundle, once for the packet: the base must end up the same.
  std::map<std::string, std::string> after_bundle;
  {
    QwkBoard b(false);
    Session s(b.launch());
    platform::testing::TempDir caller_dir;
    ASSERT_TRUE(call_and_receive(s, "SAMPLE_1.ZXR", caller_dir.path()));
    after_bundle = b.base_files();
  }

  QwkBoard b(true);
  const auto before = b.base_files();
  Session s(b.launch());
  platform::testing::TempDir caller_dir;
  ASSERT_TRUE(call_and_receive(s, "SAMPLE.QWK", caller_dir.path()));
  EXPECT_NE(s.caller_received().find("Total is "), std::string::npos);
  EXPECT_NE(b.base_files(), before) << "the messages handed over are marked read";
  EXPECT_EQ(b.base_files(), after_bundle);
  // The packet's files and the bundle's are gone from the node; the packet was sent.
  for (const char* name :
       {"MESSAGES.DAT", "CONTROL.DAT", "DOOR.ID", "PERSONAL.NDX", "BAT1MAIL.OMV", "SAMPLE.QWK"})
    EXPECT_FALSE(fs::exists(b.layout.node + "/" + name)) << name;

  const fs::path packet = caller_dir / "SAMPLE.QWK";
  ASSERT_TRUE(fs::exists(packet));
  platform::testing::TempDir unpacked;
  const std::string unzip =
      "cd " + quote(unpacked.path()) + " && unzip -q " + quote(packet.string());
  ASSERT_EQ(std::system(unzip.c_str()), 0);
  for (const char* name : {"MESSAGES.DAT", "CONTROL.DAT", "DOOR.ID", "TOREADER.EXT"})
    EXPECT_TRUE(fs::exists(unpacked / name)) << name;
  const std::string control = platform::testing::slurp(unpacked / "CONTROL.DAT");
  EXPECT_NE(control.find("\r\n0,SAMPLE\r\n"), std::string::npos) << control;

  // The reader shows the board's conferences, then a message of the packet.
  platform::testing::TempDir home;
  Reader mm(home.path(), packet.string());
  if (mm.wait_for("Edit .mmailrc now?")) mm.keys("n Enter");
  ASSERT_TRUE(mm.wait_for("Letters addressed to you")) << mm.screen();
  const std::string areas = mm.screen();
  EXPECT_NE(areas.find("SAMPLE.QWK | Subscribed Areas"), std::string::npos) << areas;
  EXPECT_NE(areas.find("Door: Dunvane 1.40"), std::string::npos) << areas;
  EXPECT_NE(areas.find("Sysop: Sam Sysop"), std::string::npos) << areas;
  int shown = 0;
  for (const auto& a : b.sys.areas)
    if (control.find("\r\n" + a.name + "\r\n") != std::string::npos &&
        areas.find(a.name) != std::string::npos)
      ++shown;
  EXPECT_GT(shown, 0) << areas;
  // The reader drops keys typed while it draws its first screen: they are sent again until the
  // list of an area's letters opens.
  bool opened = false;
  for (int i = 0; i < 10 && !opened; ++i) {
    mm.keys("Down Enter");
    opened = mm.wait_for("Msg#  From", 20);
  }
  ASSERT_TRUE(opened) << mm.screen();
  mm.keys("Enter");
  ASSERT_TRUE(mm.wait_for("  Subj: ")) << mm.screen();
  EXPECT_NE(mm.screen().find("* Origin: "), std::string::npos) << mm.screen();
}

}  // namespace
}  // namespace e2e
