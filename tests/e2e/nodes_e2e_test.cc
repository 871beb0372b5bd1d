// Four doors at once on nodes 1 to 4 of one RemoteAccess board: each node its own directory with
// its drop file and EXITINFO.BBS, the system directory and the message base shared. New callers
// choose their areas, are added to DVN_CONF.SYS, pack and take the last-read update, all at the
// same time, for a few rounds. The four start their packs of the same messages together, so that
// their read marks reach the shared headers at about the same moment.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/temp_dir.h"
#include "tests/harness/harness.h"
#include "tests/harness/record_files.h"
#include "tools/sample_messages.h"
#include "tools/sample_system.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kNodes = 4;

// The caller of `round` on `node`, new to the door.
std::string caller_name(int round, int node) {
  return "Node" + std::string(1, static_cast<char>('A' + node - 1)) + " Round" +
         std::string(1, static_cast<char>('A' + round));
}

class Board {
 public:
  explicit Board(int rounds) : sys(sample::make_system(options())) {
    root = platform::testing::make_temp_dir("nodes.");
    for (int r = 0; r < rounds; ++r)
      for (int n = 1; n <= kNodes; ++n) {
        sample::BbsUser u;
        u.name = caller_name(r, n);
        u.last_call_date = "06-10-93";
        sys.users.push_back(u);
      }
    sys.extras.push_back(sample::hudson_base(sample::make_messages(7, sys, 1500)));
    auto l = sample::write_system(sys, root);
    if (l) layout = *l;
  }
  ~Board() { fs::remove_all(root); }

  static sample::Options options() {
    sample::Options o;
    o.seed = 7;
    o.ra = true;
    return o;
  }

  // The node's directory, with the drop file and EXITINFO.BBS the BBS writes for the caller.
  std::string node_for(int node, const std::string& name) {
    sample::System one = sys;
    one.extras.clear();
    for (size_t i = 0; i < one.users.size(); ++i)
      if (one.users[i].name == name) one.caller = static_cast<uint16_t>(i);
    const std::string scratch = root + "/scratch" + std::to_string(node);
    auto l = sample::write_system(one, scratch);
    EXPECT_TRUE(l.has_value());
    const std::string dir = root + "/C/NODE" + std::to_string(node);
    fs::create_directories(dir);
    for (const char* f : {"DORINFO1.DEF", "EXITINFO.BBS"})
      fs::copy_file(l->node + "/" + f, dir + "/" + f, fs::copy_options::overwrite_existing);
    fs::remove_all(scratch);
    return dir;
  }

  Launch launch(int node, const std::string& dir) const {
    Launch l;
    l.program = std::string(std::getenv("OMV_BIN")) + "/maildoor";
    l.cwd = dir;
    const char* path = std::getenv("PATH");
    l.env = {{"MAILDOOR_DRIVES", layout.drives},
             {"RA", layout.ra},
             {"KRNODE", std::to_string(node)},
             {"PATH", std::string(std::getenv("OMV_BIN")) + ":" + (path != nullptr ? path : "")}};
    l.unset_env = {"SUPER", "MAILDOOR_CONSOLE"};
    return l;
  }

  sample::System sys;
  sample::Layout layout;
  std::string root;
};

// Lets the nodes' calls go on together: each waits until all have arrived (or a minute passed,
// when one of them failed before it got here).
class Gate {
 public:
  explicit Gate(int n) : n_(n) {}
  void arrive_and_wait() {
    std::unique_lock l(m_);
    ++arrived_;
    cv_.notify_all();
    cv_.wait_for(l, std::chrono::minutes(1), [&] { return arrived_ >= n_; });
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  int arrived_ = 0;
  const int n_;
};

// What one call did: the number of messages packed, or -1 when it did not get that far.
struct CallResult {
  long packed = -1;
  long point = -1;
  std::string failure;
};

#define STEP(x)                                            \
  do {                                                     \
    if (auto r_ = (x); !r_) {                              \
      out.failure = std::string(#x) + ": " + r_.message(); \
      return out;                                          \
    }                                                      \
  } while (0)

long number_after(Session& s, std::string_view text) {
  const std::string& seen = s.console_received();
  size_t at = seen.rfind(text);
  return at == std::string::npos ? -1 : std::strtol(seen.c_str() + at + text.size(), nullptr, 10);
}

// A new caller says yes to the door, picks every area it may read, saves them as its defaults
// and packs from the suggested start (when every node is ready to), taking the last-read update.
CallResult new_caller_packs(Session& s, size_t areas, Gate& gate) {
  CallResult out;
  STEP(s.wait_for_console("(Y/N) ? ", 20s));
  STEP(s.type_on_console("y"));
  STEP(s.wait_for_console("Scanning message headers...", 20s));
  // The list of mail to the caller pauses when it shows any.
  for (auto end = std::chrono::steady_clock::now() + 30s;;) {
    const std::string& seen = s.console_received();
    size_t from = seen.rfind("Scanning message headers...");
    if (seen.find(">uit ", from) != std::string::npos) break;
    if (seen.find(" to Continue... ", from) != std::string::npos) {
      STEP(s.type_on_console("\r"));
      break;
    }
    if (std::chrono::steady_clock::now() > end) break;
    (void)s.wait_for_console("\x1b", 100ms);
  }
  STEP(s.wait_for_console(">uit ", 20s));
  STEP(s.type_on_console("c"));
  STEP(s.wait_for_console(">ain ", 20s));
  STEP(s.type_on_console("a"));
  STEP(s.wait_for_console("Select Only from Groups with New Mail? (Y/N) ", 20s));
  STEP(s.type_on_console("n"));
  for (size_t i = 1; i < areas; ++i) {
    STEP(s.wait_for_console("(Y/N/?) ? ", 20s));
    STEP(s.type_on_console("y"));
  }
  STEP(s.wait_for_console("as your \"default\"? (Y/N) ", 20s));
  STEP(s.type_on_console("y"));
  STEP(s.wait_for_console("You have been assigned point # ", 20s));
  out.point = number_after(s, "You have been assigned point # ");
  STEP(s.wait_for_console(">ain ", 20s));
  STEP(s.type_on_console("m"));
  STEP(s.wait_for_console(">ack Messages for Download", 20s));
  STEP(s.type_on_console("p"));
  STEP(s.wait_for_console("(Default: ", 20s));
  gate.arrive_and_wait();
  STEP(s.type_on_console("\r"));
  STEP(s.wait_for_console("Total is ", 60s));
  STEP(s.wait_for_console("(Y/N) ", 60s));
  out.packed = number_after(s, "Total is ");
  STEP(s.type_on_console("y"));
  STEP(s.expect_exit(1, 60s));
  return out;
}

void rounds_on_four_nodes(int rounds) {
  Board b(rounds);
  ASSERT_FALSE(b.layout.root.empty());
  std::vector<formats::HudsonHeader> before;
  ASSERT_TRUE(message_base_sound(b.layout.msgbase, &before));
  long packed_total = 0;
  std::map<std::string, long> points;
  for (int r = 0; r < rounds; ++r) {
    std::vector<CallResult> results(kNodes);
    std::vector<std::unique_ptr<Session>> sessions;
    for (int n = 1; n <= kNodes; ++n) {
      std::string dir = b.node_for(n, caller_name(r, n));
      sessions.push_back(std::make_unique<Session>(b.launch(n, dir)));
    }
    std::vector<std::thread> threads;
    Gate pack_start(kNodes);
    for (int n = 0; n < kNodes; ++n)
      threads.emplace_back(
          [&, n] { results[n] = new_caller_packs(*sessions[n], b.sys.areas.size(), pack_start); });
    for (auto& t : threads) t.join();
    for (int n = 0; n < kNodes; ++n) {
      SCOPED_TRACE(caller_name(r, n + 1));
      EXPECT_EQ(results[n].failure, "") << printable(sessions[n]->console_received());
      EXPECT_GT(results[n].packed, 0);
      packed_total += results[n].packed;
      points[caller_name(r, n + 1)] = results[n].point;
      // Each node packs under its own names and leaves none of them behind.
      const std::string node_dir = b.root + "/C/NODE" + std::to_string(n + 1);
      for (const char* f : {"BAT?MAIL.OMV", "MAIL?IDX.OMV", "SUMMARY?.OMV"}) {
        std::string name(f);
        name[name.find('?')] = static_cast<char>('1' + n);
        EXPECT_FALSE(fs::exists(node_dir + "/" + name)) << name;
      }
    }
    if (::testing::Test::HasFailure()) return;
  }

  std::vector<formats::DoorUserRecord> users;
  ASSERT_TRUE(door_users_sound(b.layout.system + "/DVN_CONF.SYS", &users));
  std::set<int16_t> seen_points;
  for (const auto& u : users) EXPECT_TRUE(seen_points.insert(u.point).second) << u.name;
  for (const auto& [name, point] : points) {
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    auto it =
        std::find_if(users.begin(), users.end(), [&](const auto& u) { return u.name == upper; });
    ASSERT_NE(it, users.end()) << name;
    EXPECT_EQ(it->point, point) << name;
  }

  std::vector<formats::HudsonHeader> after;
  ASSERT_TRUE(message_base_sound(b.layout.msgbase, &after));
  ASSERT_EQ(after.size(), before.size());
  long marked = 0;
  for (size_t i = 0; i < after.size(); ++i) {
    const int grew = after[i].times_read - before[i].times_read;
    EXPECT_GE(grew, 0) << "header " << i;
    EXPECT_LE(grew, rounds * kNodes) << "header " << i;
    marked += grew;
  }
  // Every bundle's messages were marked once each: no increment lost to another node's write.
  EXPECT_EQ(marked, packed_total);
}

TEST(NodesE2e, FourNodesAddPackAndMarkAtOnce) { rounds_on_four_nodes(3); }

}  // namespace
}  // namespace e2e
