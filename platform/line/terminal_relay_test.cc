#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <string>

#include "platform/line/transfer_relay.h"
#include "platform/programs/programs.h"

namespace platform {
namespace {

// A door line on a pty's slave side; the caller holds the master.
struct PtyCall {
  int master = -1;
  int slave = -1;
  std::unique_ptr<FdLine> line;
  PtyCall() {
    EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    line = std::make_unique<FdLine>("fd:" + std::to_string(slave), slave, slave, false);
    EXPECT_TRUE(line->take());
    line->release();
  }
  ~PtyCall() {
    line.reset();
    close(master);
    close(slave);
  }
  std::string read_caller() {
    std::string got;
    char buf[4096];
    pollfd p{master, POLLIN, 0};
    while (poll(&p, 1, 200) > 0) {
      ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
    return got;
  }
};

TEST(TerminalRelay, TheProgramsLastBytesSurviveTheDoorTakingTheLineBack) {
  PtyCall call;
  auto relay = start_transfer_relay(*call.line);
  ASSERT_TRUE(relay);
  ASSERT_EQ(write(call.master, "ZFIN", 4), 4);
  // As a Zmodem sender ends: it reads the caller's end frame and answers with its last one.
  int fd = relay->child_fd();
  EXPECT_EQ(system_programs().run("sh", {"-c", "head -c 4 >/dev/null; printf OO"}, {fd, fd}), 0);
  relay->finish();
  // The door takes the line back and purges its output, as it does after every transfer.
  ASSERT_TRUE(call.line->take());
  call.line->purge_output();
  EXPECT_EQ(call.read_caller(), "OO");
}

TEST(TerminalRelay, ACallerWhoStopsReadingEndsTheTransferAsALostCarrier) {
  PtyCall call;
  auto relay = start_transfer_relay(*call.line, /*stall_limit_ms=*/300);
  ASSERT_TRUE(relay);
  int fd = relay->child_fd();
  EXPECT_TRUE(system_programs().run("head", {"-c", "100000000", "/dev/zero"}, {fd, fd}));
  relay->finish();
  EXPECT_TRUE(relay->caller_gone());
  EXPECT_FALSE(call.line->carrier());
}

}  // namespace
}  // namespace platform
