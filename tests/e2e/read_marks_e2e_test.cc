// The read marks of a pack reach the message base only when the bundle has been handed over: for
// every way a pack can end, MSGHDR.BBS and MSGTOIDX.BBS afterwards are byte for byte as before,
// or as the door's read mark leaves them for exactly the messages in the bundle the caller got.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "formats/door_user.h"
#include "formats/hudson.h"
#include "maildoor/bundle/bundle_writer.h"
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
using ::testing::AssertionResult;

std::string bin_dir() { return std::getenv("OMV_BIN"); }

struct Board;
class Call;
using Script = std::function<AssertionResult(Call&, const Board&)>;

// One way for a pack to end.
struct Ending {
  const char* name;
  bool remote = true;
  bool sysop = false;      // the SysOp calls
  bool sysop_out = false;  // his bundle goes unpacked to C:\OUT
  std::vector<std::string> setup;
  int messages = -1;  // the size of the base; -1: a few in every area
  std::function<void(Launch&, const Board&)> launch;
  bool from_start = false;  // the script drives the call from its start
  Script script;            // otherwise from the default-groups question answered Y to the end
  std::set<int> codes;      // the exit codes it may end with
  bool delivered = false;   // the caller got (or keeps) the bundle
  const char* bundle =
      "";  // where its MAIL1IDX.OMV is then: the folder of the archive, or the file
};

// A sample board whose caller has saved defaults for every area it may read, all mail new.
struct Board {
  explicit Board(const Ending& e) {
    sample::Options o;
    o.seed = 5;
    o.remote = e.remote;
    o.new_caller = true;
    o.messages = 0;
    o.caller_is_sysop = e.sysop;
    o.sysop_out = e.sysop_out;
    o.setup_lines = e.setup;
    sys = sample::make_system(o);
    root = platform::testing::make_temp_dir("marks.");
    sys.users[sys.caller].high_read = 0;
    sample::DoorUser d;
    d.name = sys.users[sys.caller].name;
    d.point = 7;
    d.packer = formats::Packer::pkzip;
    for (const auto& a : sys.areas)
      if (a.read_level <= sys.security_level) d.default_areas.push_back(a.number);
    sys.door_users.push_back(d);
    sys.extras.push_back(sample::hudson_base(e.messages < 0
                                                 ? sample::make_messages(5, sys)
                                                 : sample::make_messages(5, sys, e.messages)));
    auto l = sample::write_system(sys, root);
    EXPECT_TRUE(l.has_value()) << l.error();
    if (l) layout = *l;
    caller_dir = root + "/caller";
    fs::create_directories(caller_dir);
    headers_before = headers();
    index_before = to_index();
  }
  ~Board() { fs::remove_all(root); }

  Launch launch() const {
    Launch l;
    l.program = bin_dir() + "/maildoor";
    l.cwd = layout.node;
    l.line = sys.remote ? CallerLine::socket : CallerLine::none;
    const char* path = std::getenv("PATH");
    l.env = {{"MAILDOOR_DRIVES", layout.drives},
             {"PATH", bin_dir() + ":" + (path != nullptr ? path : "")}};
    l.unset_env = {"KRNODE", "SUPER", "MAILDOOR_CONSOLE", "RA"};
    return l;
  }
  std::string headers() const { return slurp(layout.msgbase + "/MSGHDR.BBS"); }
  std::string to_index() const { return slurp(layout.msgbase + "/MSGTOIDX.BBS"); }
  std::string caller_name() const { return sys.users[sys.caller].name; }

  sample::System sys;
  sample::Layout layout;
  std::string root;
  std::string caller_dir;  // where the caller's rz puts the mailbag
  std::string headers_before, index_before;
};

// The door's call as the caller (remote) or the SysOp at the console (local) sees it.
class Call {
 public:
  Call(Session& s, bool remote) : s_(s), remote_(remote) {}
  AssertionResult wait(std::string_view text, Millis limit = 30s) {
    return remote_ ? s_.wait_for_caller(text, limit) : s_.wait_for_console(text, limit);
  }
  AssertionResult key(std::string_view k) {
    return remote_ ? s_.send_as_caller(k) : s_.type_on_console(k);
  }
  const std::string& seen() { return remote_ ? s_.caller_received() : s_.console_received(); }
  Session& session() { return s_; }
  bool remote() const { return remote_; }

  // Past the list of mail to the caller (which pauses when it shows any) to the default-groups
  // question.
  AssertionResult to_defaults_question() {
    constexpr std::string_view question = "Default Groups - Proceed? ";
    if (auto r = wait("Scanning message headers..."); !r) return r;
    for (auto end = std::chrono::steady_clock::now() + 20s;
         std::chrono::steady_clock::now() < end;) {
      size_t from = seen().rfind("Scanning message headers...");
      if (seen().find(question, from) != std::string::npos) break;
      if (seen().find(" to Continue... ", from) != std::string::npos) {
        if (auto r = key("\r"); !r) return r;
        break;
      }
      (void)wait("\x1b", 100ms);
    }
    return wait(question);
  }
  // The default groups accepted; on a remote call the reply question is answered N.
  AssertionResult start_pack() {
    if (auto r = to_defaults_question(); !r) return r;
    if (auto r = key("y"); !r) return r;
    if (!remote_) return ::testing::AssertionSuccess();
    if (auto r = wait("Response Mailbag to Upload ? (Y/N) "); !r) return r;
    return key("n");
  }

 private:
  Session& s_;
  bool remote_;
};

#define STEP(x) \
  if (auto r_ = (x); !r_) return r_

// At the protocol menu the bundle is packed but not yet the caller's: nothing is marked.
AssertionResult at_the_menu(Call& c, const Board& b) {
  STEP(c.wait("Enter the first character: "));
  if (b.headers() != b.headers_before || b.to_index() != b.index_before)
    return ::testing::AssertionFailure() << "the base changed before the download";
  return ::testing::AssertionSuccess();
}

AssertionResult last_read_no(Call& c) {
  STEP(c.wait("\"Last Message Number Read\" to "));
  STEP(c.wait("? (Y/N) "));
  return c.key("n");
}

AssertionResult transfer_begun(Call& c) {
  STEP(c.key("z"));
  STEP(c.wait("Start the transfer protocol on your end now...\r\n\n"));
  return c.wait(
      "**\x18"
      "B00");  // the sender has begun
}

void replace_archiver(Launch& l, const Board& b, const char* script) {
  const std::string tools = b.root + "/tools";
  fs::create_directories(tools);
  std::ofstream(tools + "/PKZIP") << script;
  fs::permissions(tools + "/PKZIP", fs::perms::owner_all);
  for (auto& [k, v] : l.env)
    if (k == "PATH") v = tools + ":/usr/local/bin:/usr/bin:/bin";
}

const std::vector<Ending>& endings() {
  auto menu = [](Call& c, const Board& b) { return at_the_menu(c, b); };
  static const std::vector<Ending> cases = {
      {.name = "sent by Zmodem",
       .script =
           [menu](Call& c, const Board& b) {
             STEP(menu(c, b));
             STEP(c.key("z"));
             STEP(c.wait("Start the transfer protocol on your end now...\r\n\n"));
             if (c.session().run_as_caller({"rz", "--keep-uppercase"}, b.caller_dir, 30s) != 0)
               return ::testing::AssertionFailure() << "rz failed";
             return last_read_no(c);
           },
       .codes = {1},
       .delivered = true,
       .bundle = "caller"},
      {.name = "saved by the SysOp",
       .sysop = true,
       .script =
           [menu](Call& c, const Board& b) {
             STEP(menu(c, b));
             STEP(c.key("s"));
             STEP(c.wait("aved"));
             return last_read_no(c);
           },
       .codes = {1},
       .delivered = true,
       .bundle = "NODE1"},
      {.name = "deferred",
       .setup = {"DEFER"},
       .script =
           [](Call& c, const Board&) {
             STEP(c.wait("NOTE: It will be deleted when you log off!!!"));
             return last_read_no(c);
           },
       .codes = {1},
       .delivered = true,
       .bundle = "NODE1"},
      {.name = "a local call",
       .remote = false,
       .script =
           [](Call& c, const Board&) {
             STEP(c.wait("LOCAL Users Can't Download!"));
             return last_read_no(c);
           },
       .codes = {1},
       .delivered = true,
       .bundle = "NODE1"},
      {.name = "the SysOp's unpacked output",
       .remote = false,
       .sysop = true,
       .sysop_out = true,
       .script =
           [](Call& c, const Board&) {
             STEP(c.wait("Output (not packed) -=> "));
             return last_read_no(c);
           },
       .codes = {1},
       .delivered = true,
       .bundle = "OUT/MAIL1IDX.OMV"},
      {.name = "the archiver fails",
       .launch = [](Launch& l, const Board& b) { replace_archiver(l, b, "#!/bin/sh\nexit 1\n"); },
       .script =
           [](Call& c, const Board&) {
             return c.session().wait_for_console("Executing external 'PKZIP' program");
           },
       .codes = {0}},
      {.name = "Quit at the protocol menu",
       .script =
           [menu](Call& c, const Board& b) {
             STEP(menu(c, b));
             return c.key("q");
           },
       .codes = {0}},
      {.name = "the transfer fails and the caller does not retry",
       .script =
           [menu](Call& c, const Board& b) {
             STEP(menu(c, b));
             STEP(transfer_begun(c));
             // The caller cancels the Zmodem session.
             STEP(c.key(std::string(10, '\x18')));
             STEP(c.wait("Select Protocol and Try Again? (Y/n) ", 60s));
             return c.key("n");
           },
       .codes = {0}},
      {.name = "the carrier is lost at the protocol menu",
       .script =
           [menu](Call& c, const Board& b) {
             STEP(menu(c, b));
             c.session().hang_up();
             return ::testing::AssertionSuccess();
           },
       .codes = {101, 102, 103}},
      {.name = "the carrier is lost during the transfer",
       .script =
           [menu](Call& c, const Board& b) {
             STEP(menu(c, b));
             STEP(transfer_begun(c));
             c.session().hang_up();
             return ::testing::AssertionSuccess();
           },
       .codes = {101, 102, 103}},
      {.name = "the bundle cannot be written (file-size limit)",
       .messages = 600,
       .launch =
           [](Launch& l, const Board& b) {
             // Room for every file the door rewrites in place, but not for the bundle.
             const size_t biggest = std::max(fs::file_size(b.layout.msgbase + "/MSGHDR.BBS"),
                                             fs::file_size(b.layout.system + "/DVN_CONF.SYS"));
             l.prefix = {"bash", "-c",
                         "ulimit -f " + std::to_string(biggest / 1024 + 8) + "; exec \"$@\"", "_"};
           },
       .script =
           [](Call& c, const Board&) {
             return c.session().wait_for_console("Unable to write the mail bundle", 60s);
           },
       .codes = {0}},
      {.name = "a side file cannot be created",
       .launch =
           [](Launch&, const Board& b) {
             fs::create_directories(b.layout.node + "/AREAS1.OMV/in the way");
           },
       .script = [](Call&, const Board&) { return ::testing::AssertionSuccess(); },
       .codes = {50}},
      {.name = "Ctrl-C at the reply question",
       .from_start = true,
       .script =
           [](Call& c, const Board&) {
             STEP(c.to_defaults_question());
             STEP(c.key("y"));
             STEP(c.wait("Response Mailbag to Upload ? (Y/N) "));
             return c.key("\x03");
           },
       .codes = {255}},
      {.name = "SIGINT at the protocol menu",
       .script =
           [menu](Call& c, const Board& b) {
             STEP(menu(c, b));
             c.session().signal(SIGINT);
             return ::testing::AssertionSuccess();
           },
       .codes = {128 + SIGINT}},
      {.name = "SIGKILL during the transfer",
       .script =
           [menu](Call& c, const Board& b) {
             STEP(menu(c, b));
             STEP(transfer_begun(c));
             c.session().signal(SIGKILL);
             return ::testing::AssertionSuccess();
           },
       .codes = {128 + SIGKILL}},
  };
  return cases;
}

bool same_name(std::string_view stored, std::string_view caller) {
  return formats::names_match(formats::as_bytes(stored), caller);
}

// The base as the door's read mark leaves it after marking the messages numbered `numbers`:
// times_read + 1; for mail to the caller the received bit, and the door's mark in a to-index
// entry that holds the caller's name.
void mark_as_read(std::string& headers, std::string& index, const std::set<uint16_t>& numbers,
                  std::string_view caller) {
  const size_t hs = formats::kHudsonHeaderSize, ts = formats::kHudsonToIndexSize;
  for (size_t r = 0; (r + 1) * hs <= headers.size(); ++r) {
    auto bytes = std::as_bytes(std::span(headers).subspan(r * hs, hs));
    auto h = formats::decode_hudson_header(bytes);
    ASSERT_TRUE(h);
    if (!numbers.contains(h->number)) continue;
    const uint16_t t = static_cast<uint16_t>(h->times_read + 1);
    headers[r * hs + 6] = static_cast<char>(t & 0xFF);
    headers[r * hs + 7] = static_cast<char>(t >> 8);
    if (!same_name(h->to_name, caller)) continue;
    char& attributes = headers[r * hs + formats::kHudsonAttributesAt];
    attributes = static_cast<char>(attributes | formats::kHudsonReceived);
    auto e = formats::decode_hudson_to_index(std::as_bytes(std::span(index).subspan(r * ts, ts)));
    ASSERT_TRUE(e);
    if (same_name(e->name, caller))
      index.replace(r * ts, 20, std::string("\x12* Read using OMV *", 19) + '\0');
  }
}

// The message numbers in the index of the bundle the caller got.
std::set<uint16_t> bundle_numbers(const Board& b, const std::string& where) {
  std::string idx;
  std::string path = b.root + "/" + where;
  if (where.ends_with(".OMV")) {
    idx = slurp(path);
  } else {
    for (const auto& f : fs::directory_iterator(path))
      if (f.path().extension() == ".ZXR") path = f.path().string();
    std::string cmd = "unzip -p '" + path + "' MAIL1IDX.OMV";
    FILE* p = ::popen(cmd.c_str(), "r");
    char buf[4096];
    for (size_t n; p && (n = std::fread(buf, 1, sizeof buf, p)) > 0;) idx.append(buf, n);
    if (p) ::pclose(p);
  }
  std::set<uint16_t> out;
  for (size_t i = 0; i + maildoor::bundle::kIndexEntrySize <= idx.size();
       i += maildoor::bundle::kIndexEntrySize)
    out.insert(u16(idx, i));
  return out;
}

void end_the_pack(const Ending& e) {
  SCOPED_TRACE(e.name);
  Board b(e);
  ASSERT_FALSE(b.layout.root.empty());
  const std::string& headers = b.headers_before;
  const std::string& index = b.index_before;
  Launch l = b.launch();
  if (e.launch) e.launch(l, b);
  Session s(l);
  Call c(s, e.remote);
  if (!e.from_start) {
    ASSERT_TRUE(c.start_pack());
  }
  ASSERT_TRUE(e.script(c, b)) << printable(s.console_received());
  auto code = s.wait_exit(60s);
  ASSERT_TRUE(code.has_value()) << printable(s.console_received());
  EXPECT_TRUE(e.codes.contains(*code)) << *code << "\n" << printable(s.console_received());

  std::string want_headers = headers, want_index = index;
  if (e.delivered) {
    const auto numbers = bundle_numbers(b, e.bundle);
    ASSERT_FALSE(numbers.empty()) << e.bundle;
    mark_as_read(want_headers, want_index, numbers, b.caller_name());
    // The caller's own mail is among it, so the received bit and the to-index both show.
    if (!e.sysop) {
      EXPECT_NE(want_index, index);
    }
  }
  EXPECT_TRUE(b.headers() == want_headers) << "MSGHDR.BBS";
  EXPECT_TRUE(b.to_index() == want_index) << "MSGTOIDX.BBS";
  EXPECT_TRUE(message_base_sound(b.layout.msgbase));
}

TEST(ReadMarksE2e, HandedOverBundlesMarkExactlyTheirMessages) {
  for (const auto& e : endings())
    if (e.delivered) end_the_pack(e);
}

TEST(ReadMarksE2e, BundlesNotHandedOverLeaveTheBaseAsItWas) {
  for (const auto& e : endings())
    if (!e.delivered) end_the_pack(e);
}

}  // namespace
}  // namespace e2e
