// The telnet trial: tools/serve-telnet.sh serves a caller who connects over TCP on 127.0.0.1,
// with the door on telnet:3 and the SysOp's screen kept off the caller's line.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/testing/temp_dir.h"
#include "tests/harness/harness.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kLimit = std::chrono::seconds(20);

// Reads from `fd` into `got` until `want` appears, the peer closes or the limit passes.
bool read_until(int fd, std::string& got, std::string_view want) {
  auto end = Clock::now() + kLimit;
  while (want.empty() || got.find(want) == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return want.empty();
    got.append(buf, static_cast<size_t>(n));
  }
  return true;
}

class TelnetTrial : public ::testing::Test {
 protected:
  void SetUp() override { work_ = platform::testing::make_temp_dir("telnet-trial."); }
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (err_ >= 0) close(err_);
    std::filesystem::remove_all(work_);
  }

  // Starts the script with --once (and `option`, when given) on a free port; returns the port,
  // or 0.
  int start(const std::string& option = "") {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return 0;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, pipe_fds[1], 2);
    posix_spawn_file_actions_addclose(&fa, pipe_fds[0]);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    std::string script = std::string(OMV_SOURCE_DIR) + "/tools/serve-telnet.sh";
    std::string tmpdir = "TMPDIR=" + work_;
    std::string bin = std::string("OMV_BIN=") + OMV_BIN_DIR;
    std::vector<std::string> env_text = {tmpdir, bin};
    for (char** e = environ; *e; ++e) {
      std::string_view v = *e;
      if (!v.starts_with("TMPDIR=") && !v.starts_with("OMV_BIN=")) env_text.emplace_back(v);
    }
    std::vector<char*> envp;
    for (auto& s : env_text) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = {"bash", script, "--once", "0"};
    if (!option.empty()) args.insert(args.begin() + 3, option);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int rc = posix_spawnp(&pid_, "bash", &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    close(pipe_fds[1]);
    err_ = pipe_fds[0];
    if (rc != 0) return 0;
    if (!read_until(err_, errors_, "listening on 127.0.0.1:")) return 0;
    read_until(err_, errors_, "\n");
    size_t at = errors_.find("127.0.0.1:") + 10;
    return std::atoi(errors_.c_str() + at);
  }

  // The script's exit code once it has ended by itself, or -1.
  int wait_end() {
    auto end = Clock::now() + kLimit;
    while (Clock::now() < end) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        read_until(err_, errors_, "");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      usleep(20'000);
    }
    return -1;
  }

  std::string work_;
  pid_t pid_ = -1;
  int err_ = -1;
  std::string errors_;
};

TEST_F(TelnetTrial, ACallerOverTcpGetsTheDoorAndTheSysOpsScreenStaysApart) {
  int port = start();
  ASSERT_GT(port, 0) << errors_;
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);

  std::string got;
  ASSERT_TRUE(read_until(s, got, "Press")) << e2e::printable(got);
  // The door speaks telnet first: it offers and asks for binary mode.
  EXPECT_TRUE(got.starts_with("\xff\xfb\x00\xff\xfd\x00")) << e2e::printable(got.substr(0, 20));
  EXPECT_NE(got.find(">> Dunvane 1.40 << - Welcome, Nina!"), std::string::npos);
  // A telnet client ends a line with CR NUL: one Enter.
  ASSERT_EQ(write(s, "\r\0", 2), 2);
  ASSERT_TRUE(read_until(s, got, "(Y/N/L) ")) << e2e::printable(got);
  ASSERT_EQ(write(s, "N", 1), 1);
  ASSERT_TRUE(read_until(s, got, "uit Dunvane")) << e2e::printable(got);
  ASSERT_EQ(write(s, "Q", 1), 1);
  EXPECT_TRUE(read_until(s, got, "")) << "the door did not hang up";
  close(s);

  EXPECT_EQ(wait_end(), 0) << errors_;
  EXPECT_NE(errors_.find("the door ended with exit code 0"), std::string::npos) << errors_;
  // The SysOp's screen went to the call's own console, not to the caller: the status bar is
  // there and nowhere on the line.
  std::string console;
  for (auto& e : std::filesystem::recursive_directory_iterator(work_)) {
    if (e.path().filename() == "CONSOLE.LOG") {
      std::ifstream in(e.path(), std::ios::binary);
      std::stringstream ss;
      ss << in.rdbuf();
      console = ss.str();
    }
  }
  EXPECT_NE(console.find("Found Rev"), std::string::npos) << e2e::printable(console);
  EXPECT_EQ(got.find("Found Rev"), std::string::npos);
}

TEST_F(TelnetTrial, ARemoteAccess250SystemIsServedWithItsOwnFlavour) {
  int port = start("--ra250");
  ASSERT_GT(port, 0) << errors_;
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);

  std::string got;
  ASSERT_TRUE(read_until(s, got, "Press")) << e2e::printable(got) << errors_;
  EXPECT_NE(got.find(">> Morvane 1.40 << - Welcome, "), std::string::npos) << e2e::printable(got);
  ASSERT_EQ(write(s, "\r\0", 2), 2);
  ASSERT_TRUE(read_until(s, got, "(Y/N/L) ")) << e2e::printable(got);
  ASSERT_EQ(write(s, "N", 1), 1);
  ASSERT_TRUE(read_until(s, got, "uit Morvane")) << e2e::printable(got);
  ASSERT_EQ(write(s, "Q", 1), 1);
  EXPECT_TRUE(read_until(s, got, "")) << "the door did not hang up";
  close(s);
  EXPECT_EQ(wait_end(), 0) << errors_;
}

}  // namespace
