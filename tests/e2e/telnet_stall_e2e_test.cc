// A telnet caller on TCP over 127.0.0.1 who stops reading while the door still sends: the door
// must count the caller as gone by the line's stall limit, as a modem's carrier drop, instead of
// waiting on a question the caller never sees.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testing/tcp_pair.h"
#include "platform/testing/temp_dir.h"
#include "tests/harness/harness.h"
#include "tools/sample_system.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Reads from `fd` until `want` has come, the door hangs up or a minute passes.
bool read_until(int fd, std::string& got, std::string_view want) {
  const auto end = Clock::now() + std::chrono::seconds(60);
  while (got.find(want) == std::string::npos && Clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buf[4096];
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return false;
    got.append(buf, static_cast<size_t>(n));
  }
  return got.find(want) != std::string::npos;
}

TEST(TelnetStallE2e, ACallerWhoStopsReadingDuringThePackEndsAsACarrierLoss) {
  const std::string root = platform::testing::make_temp_dir("telnet-stall.");
  sample::Options o;
  o.remote = true;
  o.baud = 38400;
  o.messages = 20000;
  o.detail = true;  // a line for every message packed: far more than the sockets hold
  auto layout = sample::write_system(sample::make_system(o), root);
  ASSERT_TRUE(layout.has_value()) << layout.error();

  // A small receive buffer on the caller's side, as on a slow network: most of what the door
  // sends waits on its own side.
  const auto [door, caller] = platform::testing::tcp_pair(0, 4096);
  ASSERT_GE(door, 0);

  const std::string bin = std::getenv("OMV_BIN");
  // Time runs sixty times faster: the stall limit's minute is a second, the key wait's three
  // minutes three seconds.
  std::vector<std::string> argv = faketime("+0 x60");
  argv.push_back(bin + "/maildoor");
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(layout->node.c_str()) != 0) _exit(120);
    dup2(door, 3);
    int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, 0);
    dup2(null_fd, 1);
    dup2(null_fd, 2);
    setenv("MAILDOOR_LINE", "telnet:3", 1);
    setenv("MAILDOOR_DRIVES", layout->drives.c_str(), 1);
    setenv("PATH", (bin + ":" + std::getenv("PATH")).c_str(), 1);
    for (const char* v : {"KRNODE", "SUPER", "MAILDOOR_CONSOLE", "RA"}) unsetenv(v);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(door);
  ASSERT_GT(pid, 0);

  // ENTER past the mail list, Y to pack, N to the upload question; then the caller reads no more.
  std::string got;
  EXPECT_TRUE(read_until(caller, got, " to Continue... "));
  ASSERT_EQ(send(caller, "\r", 1, 0), 1);
  EXPECT_TRUE(read_until(caller, got, "Proceed?"));
  ASSERT_EQ(send(caller, "YN", 2, 0), 2);

  int status = 0;
  const auto end = Clock::now() + std::chrono::seconds(60);
  while (waitpid(pid, &status, WNOHANG) == 0 && Clock::now() < end) poll(nullptr, 0, 50);
  if (Clock::now() >= end) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  close(caller);
  ASSERT_TRUE(WIFEXITED(status));
  const int code = WEXITSTATUS(status);
  EXPECT_TRUE(code == 101 || code == 102) << code;
  const std::string log = slurp(layout->node + "/SYSTEM.LOG");
  EXPECT_NE(log.find("DVN ***ERROR*** CODE=" + std::to_string(code) + " -+- Carrier Lost!"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("Input Timed Out"), std::string::npos) << log;
  fs::remove_all(root);
}

}  // namespace
}  // namespace e2e
