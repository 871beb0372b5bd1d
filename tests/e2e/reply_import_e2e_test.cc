// A caller's reply end to end: the door's QWK packet received with lrzsz's rz, the reply written on
// it in Debian's multimail (mm, in tmux), sent with sz to the door on a socket on the next call,
// posted by mkomv as the door runs it after the upload, and read back from the Hudson base.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "formats/hudson.h"
#include "mkomv/test_support.h"
#include "tests/harness/harness.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using mkomv::testing::SampleBoard;

std::string bin_dir() { return std::getenv("OMV_BIN"); }

// mm on its own tmux server, the keys sent and the screen read by tmux itself.
class Reader {
 public:
  Reader(const std::string& home, const std::string& packet)
      : socket_("rep-e2e-" + std::to_string(::getpid())) {
    run({"new-session", "-d", "-x", "80", "-y", "25", "-s", "mm",
         "env HOME=" + home + " TERM=xterm mm " + packet + "; sleep 60"});
  }
  ~Reader() { run({"kill-server"}); }
  bool wait_for(const std::string& text, std::chrono::seconds limit = 15s) {
    for (auto end = std::chrono::steady_clock::now() + limit;
         std::chrono::steady_clock::now() < end; std::this_thread::sleep_for(100ms))
      if (screen().find(text) != std::string::npos) return true;
    ADD_FAILURE() << "mm never showed \"" << text << "\":\n" << screen();
    return false;
  }
  void keys(const std::vector<std::string>& k) {
    std::vector<std::string> args{"send-keys", "-t", "mm"};
    args.insert(args.end(), k.begin(), k.end());
    run(args);
  }
  std::string screen() {
    const std::string out = fs::temp_directory_path() / (socket_ + ".screen");
    auto f = platform::File::create(out);
    if (!f) return {};
    platform::ChildStdio stdio{-1, f->fd(), -1};
    (void)platform::system_programs().run("tmux", {"-L", socket_, "capture-pane", "-p", "-t", "mm"},
                                          stdio);
    std::string s = mkomv::testing::read_bytes(out);
    fs::remove(out);
    return s;
  }

 private:
  void run(std::vector<std::string> args) {
    args.insert(args.begin(), {"-L", socket_});
    platform::ChildStdio quiet{-1, -1, -1};
    (void)platform::system_programs().run("tmux", args, quiet);
  }
  std::string socket_;
};

// mm's home: its .mmailrc as mm writes it on a first start, with the caller's name, an editor
// that writes the reply's text, and no taglines.
std::string reader_home(const SampleBoard& b) {
  const std::string home = b.scratch() + "/home";
  fs::create_directories(home);
  const std::string editor = home + "/editor.sh";
  mkomv::testing::write_file(
      editor, "#!/bin/sh\nprintf 'This is my reply.\\nSecond line of it.\\n' > \"$1\"\n");
  fs::permissions(editor, fs::perms::owner_all);
  platform::ChildStdio quiet{-1, -1, -1};
  // The first start writes .mmailrc and its folders, then finds no packet of that name.
  (void)platform::system_programs().run("env", {"HOME=" + home, "mm", home + "/none.qwk"}, quiet);
  std::string rc = mkomv::testing::read_bytes(home + "/.mmailrc");
  auto set = [&rc](const std::string& key, const std::string& value) {
    size_t at = rc.find("\n" + key + ":");
    EXPECT_NE(at, std::string::npos) << key;
    size_t end = rc.find('\n', at + 1);
    rc.replace(at + 1, end - at - 1, key + ": " + value);
  };
  set("UserName", "Joe Caller");
  set("editor", editor);
  set("UseTaglines", "No");
  mkomv::testing::write_file(home + "/.mmailrc", rc);
  return home;
}

Launch door_launch(const SampleBoard& b, const std::string& node) {
  Launch l;
  l.program = bin_dir() + "/maildoor";
  l.cwd = node;
  l.line = CallerLine::socket;
  l.env = {{"MAILDOOR_DRIVES", b.layout().drives},
           {"PATH", bin_dir() + ":" + std::string(std::getenv("PATH"))}};
  l.unset_env = {"KRNODE", "SUPER", "MAILDOOR_CONSOLE"};
  if (b.layout().ra.empty())
    l.unset_env.push_back("RA");
  else
    l.env.emplace_back("RA", b.layout().ra);
  return l;
}

// From the start of the call past the list of mail to the pack's question of a reply upload.
::testing::AssertionResult to_the_pack(Session& s) {
  if (auto r = s.wait_for_caller("Scanning message headers...", 30s); !r) return r;
  for (auto end = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < end;) {
    const std::string& seen = s.caller_received();
    if (seen.find("Default Groups - Proceed? ") != std::string::npos) break;
    if (seen.find(" to Continue... ") != std::string::npos) {
      if (auto r = s.send_as_caller("\r"); !r) return r;
      break;
    }
    (void)s.wait_for_caller("\x1b", 100ms);
  }
  if (auto r = s.wait_for_caller("Default Groups - Proceed? ", 20s); !r) return r;
  if (auto r = s.send_as_caller("y"); !r) return r;
  return s.wait_for_caller("Response Mailbag to Upload ? (Y/N) ", 20s);
}

// The same, the upload question answered Y: the door then waits for the caller's Zmodem sender.
::testing::AssertionResult to_the_upload(Session& s) {
  if (auto r = to_the_pack(s); !r) return r;
  if (auto r = s.send_as_caller("y"); !r) return r;
  return s.wait_for_caller("Start the transfer protocol on your end now...\r\n\n", 20s);
}

TEST(ReplyImportE2e, WrittenInMmOnTheDoorsPacketSentWithSzPostedByMkomvRunByTheDoor) {
  SampleBoard b({.remote = true, .door_user = true, .qwk = true});
  const std::string home = reader_home(b);
  const std::string down = home + "/mmail/down";
  {
    // The first call: the mail packed as a QWK packet and received into mm's folder.
    Session s(door_launch(b, b.layout().node));
    ASSERT_TRUE(to_the_pack(s));
    ASSERT_TRUE(s.send_as_caller("n"));
    ASSERT_TRUE(s.wait_for_caller("File \" SAMPLE.QWK \"", 30s));
    ASSERT_TRUE(s.wait_for_caller("Start the transfer protocol on your end now...\r\n\n", 20s));
    EXPECT_EQ(s.run_as_caller({"rz", "-q"}, down, 30s), 0);
    ASSERT_TRUE(fs::exists(down + "/SAMPLE.QWK"));
    s.hang_up();
  }
  const std::string qwk = down + "/SAMPLE.QWK";
  {
    Reader mm(home, qwk);
    ASSERT_TRUE(mm.wait_for("Letters written by you"));
    // mm opens the list on the first area with unread mail, area 1.
    mm.keys({"e"});
    ASSERT_TRUE(mm.wait_for("Subj:"));
    mm.keys({"A reply from mm", "Enter"});
    ASSERT_TRUE(mm.wait_for("Make letter private?"));
    mm.keys({"n"});
    for (int i = 0; i < 100 && !fs::exists(home + "/mmail/up/sample.rep"); ++i)
      std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(fs::exists(home + "/mmail/up/sample.rep")) << mm.screen();
    mm.keys({"q"});
  }
  const std::string caller = b.scratch() + "/caller";
  fs::create_directories(caller);
  fs::copy_file(home + "/mmail/up/sample.rep", caller + "/sample.rep");

  Session s(door_launch(b, b.layout().node));
  ASSERT_TRUE(to_the_upload(s));
  EXPECT_EQ(s.run_as_caller({"sz", "sample.rep"}, caller, 30s), 0);
  // The importer ended with 0: the door shows no code before the line end.
  ASSERT_TRUE(s.wait_for_caller("One moment please - processing mailbag...\r\n", 20s))
      << mkomv::testing::read_bytes(b.node("SYSTEM.LOG"));
  ASSERT_TRUE(s.wait_for_caller("Thank you for your Response!", 20s));
  s.hang_up();

  // The reply, read back from the base.
  const std::string hdr = mkomv::testing::read_bytes(b.layout().msgbase + "/MSGHDR.BBS");
  ASSERT_EQ(hdr.size(), 4u * formats::kHudsonHeaderSize);
  auto h = formats::decode_hudson_header(std::as_bytes(
      std::span(hdr.data() + 3 * formats::kHudsonHeaderSize, formats::kHudsonHeaderSize)));
  EXPECT_EQ(h->number, 4);
  EXPECT_EQ(h->board, 1);
  EXPECT_EQ(h->from_name, "Joe Caller");
  EXPECT_EQ(h->to_name, "All");
  EXPECT_EQ(h->subject, "A reply from mm");
  const std::string txt = mkomv::testing::read_bytes(b.layout().msgbase + "/MSGTXT.BBS");
  const size_t at = size_t{h->start_block} * 256;
  EXPECT_EQ(txt.substr(at + 1, static_cast<unsigned char>(txt[at])),
            "This is my reply.\rSecond line of it.\r \r-+- MultiMail/Linux v0.52\r");
  EXPECT_TRUE(fs::exists(b.in("sample.IMP")));
  const std::string log = mkomv::testing::read_bytes(b.node("SYSTEM.LOG"));
  EXPECT_NE(log.find("DVN mkomv: sample.rep reply 1 posted as #4 in area 1 (LOCAL) to All: A "
                     "reply from mm\r\n"),
            std::string::npos)
      << log;
}

// Two nodes of a RemoteAccess system, one base: both callers upload at once and both doors run
// the importer on the same base.
TEST(ReplyImportE2e, TwoDoorsImportingAtOnceOnOneBase) {
  SampleBoard b({.remote = true, .door_user = true, .ra = true});
  const std::string node2 = b.layout().root + "/NODE2";
  fs::create_directories(node2);
  for (const char* f : {"DORINFO1.DEF", "EXITINFO.BBS"})
    fs::copy_file(b.layout().node + "/" + f, node2 + "/" + f);
  std::vector<std::string> nodes{b.layout().node, node2};
  std::vector<std::string> callers;
  for (size_t n = 0; n < 2; ++n) {
    // Each node its own setup, with its own upload directory.
    const std::string in = "IN" + std::to_string(n + 1);
    fs::create_directories(b.layout().root + "/" + in);
    mkomv::testing::write_file(nodes[n] + "/DVNSETUP.CFG",
                               "BBSID SAMPLE\r\nMKOMV\r\nInDir C:\\" + in + "\r\n");
    std::vector<mkomv::testing::ReplySpec> replies;
    for (int i = 0; i < 10; ++i)
      replies.push_back(
          {.conference = static_cast<uint16_t>(1 + i % 2),
           .subject = "node " + std::to_string(n + 1) + " reply " + std::to_string(i)});
    callers.push_back(b.scratch() + "/caller" + std::to_string(n + 1));
    mkomv::testing::zip(callers.back(), "SAMPLE.REP",
                        {{"SAMPLE.MSG", mkomv::testing::message_file("SAMPLE", replies)}});
  }
  Session one(door_launch(b, nodes[0]));
  Session two(door_launch(b, nodes[1]));
  ASSERT_TRUE(to_the_upload(one));
  ASSERT_TRUE(to_the_upload(two));
  std::optional<int> sent_one, sent_two;
  std::thread first([&] { sent_one = one.run_as_caller({"sz", "SAMPLE.REP"}, callers[0], 30s); });
  std::thread second([&] { sent_two = two.run_as_caller({"sz", "SAMPLE.REP"}, callers[1], 30s); });
  first.join();
  second.join();
  EXPECT_EQ(sent_one, 0);
  EXPECT_EQ(sent_two, 0);
  for (Session* s : {&one, &two}) {
    EXPECT_TRUE(s->wait_for_caller("One moment please - processing mailbag...\r\n", 30s));
    EXPECT_TRUE(s->wait_for_caller("Thank you for your Response!", 20s));
    s->hang_up();
  }

  const std::string dir = b.layout().msgbase + "/";
  const std::string hdr = mkomv::testing::read_bytes(dir + "MSGHDR.BBS");
  ASSERT_EQ(hdr.size(), 23u * formats::kHudsonHeaderSize);
  EXPECT_EQ(mkomv::testing::read_bytes(dir + "MSGIDX.BBS").size(), 23u * 3);
  EXPECT_EQ(mkomv::testing::read_bytes(dir + "MSGTOIDX.BBS").size(), 23u * 36);
  EXPECT_EQ(mkomv::testing::read_bytes(dir + "ECHOMAIL.BBS").size(), 10u * 2);
  std::set<std::string> subjects;
  uint16_t last = 0;
  for (size_t i = 0; i < 23; ++i) {
    auto h = formats::decode_hudson_header(std::as_bytes(
        std::span(hdr.data() + i * formats::kHudsonHeaderSize, formats::kHudsonHeaderSize)));
    EXPECT_GT(h->number, last);
    last = h->number;
    if (i >= 3) subjects.insert(h->subject);
  }
  EXPECT_EQ(subjects.size(), 20u);
  for (const char* in : {"IN1", "IN2"})
    EXPECT_TRUE(fs::exists(b.layout().root + "/" + in + "/SAMPLE.IMP")) << in;
}

}  // namespace
}  // namespace e2e
