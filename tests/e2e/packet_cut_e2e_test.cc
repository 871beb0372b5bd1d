// The packet lister run on a packet cut at every length: it ends with the exit code of the string
// the file ended in, or 0, and never crashes or reads past its buffers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/testing/temp_dir.h"
#include "tests/harness/harness.h"

extern char** environ;

namespace e2e {
namespace {

namespace fs = std::filesystem;

struct Listing {
  int code = -1;
  std::string out;  // standard output and standard error
};

// scanlet in `dir`, keys from /dev/null, no colour.
Listing scanlet_in(const std::string& dir) {
  std::string program = std::string(std::getenv("OMV_BIN")) + "/scanlet";
  int out[2];
  if (pipe(out) != 0) return {};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_adddup2(&fa, out[1], 2);
  posix_spawn_file_actions_addclose(&fa, out[0]);
  posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
  std::vector<std::string> env{"NO_COLOR=1", "LC_ALL=C"};
  for (char** e = environ; *e; ++e) {
    std::string s(*e);
    if (s.starts_with("ASAN_") || s.starts_with("UBSAN_")) env.push_back(s);
  }
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  char* argv[] = {const_cast<char*>("scanlet"), nullptr};
  pid_t pid = -1;
  int rc = posix_spawn(&pid, program.c_str(), &fa, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&fa);
  close(out[1]);
  Listing r;
  if (rc != 0) {
    close(out[0]);
    return r;
  }
  char buf[4096];
  ssize_t n;
  while ((n = read(out[0], buf, sizeof buf)) > 0) r.out.append(buf, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

void put16(std::string& s, size_t at, unsigned v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>(v >> 8);
}

// Where the parts of one packed message lie in the packet.
struct MessageLayout {
  size_t start, date_nul, to_nul, from_nul, subject_nul, text_nul;
};

struct Packet {
  std::string bytes;
  std::vector<MessageLayout> messages;
};

// A packet of two messages from 1:2/3 to 1:4/5, with its two-byte end.
Packet sample_packet() {
  Packet p;
  p.bytes.assign(58, '\0');
  put16(p.bytes, 0, 3);     // originating node
  put16(p.bytes, 2, 5);     // destination node
  put16(p.bytes, 4, 1990);  // year
  put16(p.bytes, 16, 2400);
  put16(p.bytes, 18, 2);  // packet type
  put16(p.bytes, 20, 2);  // originating net
  put16(p.bytes, 22, 4);  // destination net
  for (const char* text : {"Hello there\rSecond line\r", "Short\x8D reply\r"}) {
    MessageLayout m{};
    m.start = p.bytes.size();
    std::string h(14, '\0');
    put16(h, 0, 2);  // message type
    put16(h, 2, 3);
    put16(h, 4, 5);
    put16(h, 6, 2);
    put16(h, 8, 4);
    p.bytes += h;
    size_t* nul[] = {&m.date_nul, &m.to_nul, &m.from_nul, &m.subject_nul, &m.text_nul};
    const char* parts[] = {"02 Jan 90  03:04:05", "Ann Other", "Bob Sender", "Greetings", text};
    for (size_t i = 0; i < 5; ++i) {
      p.bytes += parts[i];
      *nul[i] = p.bytes.size();
      p.bytes.push_back('\0');
    }
    p.messages.push_back(m);
  }
  p.bytes += std::string(2, '\0');
  return p;
}

// The code for a packet cut to `len` bytes: the string the file ends in before its NUL, else 0
// (a cut header or text ends the packet and the listing goes on).
int expected_code(const Packet& p, size_t len) {
  for (const MessageLayout& m : p.messages) {
    if (len < m.start + 14) return 0;
    if (len <= m.date_nul) return 11;
    if (len <= m.to_nul) return 22;
    if (len <= m.from_nul) return 33;
    if (len <= m.subject_nul) return 44;
    if (len <= m.text_nul) return 0;
  }
  return 0;
}

class PacketCutE2e : public ::testing::TestWithParam<int> {};

// The lengths are split over a few test cases so that they run side by side.
TEST_P(PacketCutE2e, EveryLengthEndsWithTheCodeOfWhereTheFileEnded) {
  const Packet p = sample_packet();
  const std::string dir = platform::testing::make_temp_dir("pkt.");
  const int shard = GetParam(), shards = 4;
  for (size_t len = static_cast<size_t>(shard); len <= p.bytes.size(); len += shards) {
    SCOPED_TRACE("cut to " + std::to_string(len));
    std::ofstream(dir + "/CUT.PKT", std::ios::binary | std::ios::trunc) << p.bytes.substr(0, len);
    Listing r = scanlet_in(dir);
    EXPECT_EQ(r.out.find("Sanitizer"), std::string::npos) << printable(r.out);
    EXPECT_EQ(r.out.find("runtime error:"), std::string::npos) << printable(r.out);
    EXPECT_EQ(r.code, expected_code(p, len)) << printable(r.out);
    const int code = expected_code(p, len);
    if (code != 0) {
      EXPECT_NE(r.out.find("\n\r > > > Error - Unexpected End-Of-File < < <\a\r\n"),
                std::string::npos)
          << printable(r.out);
    } else if (std::any_of(p.messages.begin(), p.messages.end(), [&](const MessageLayout& m) {
                 return len > m.subject_nul && len <= m.text_nul;
               })) {
      EXPECT_NE(r.out.find("Unexpect End-of-File (and Message)"), std::string::npos)
          << printable(r.out);
    }
  }
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Shards, PacketCutE2e, ::testing::Range(0, 4));

}  // namespace
}  // namespace e2e
