/*
 * Drives ProgramSide from both ends: the test plays the program on a real socket pair and also
 * takes the part of the relay's loop, calling poll_entry(), poll() and serve() in that order.
 * Times are passed in as t0 plus an offset, so the stall limit is tested without waiting for it.
 */
#include "platform/line/program_side.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace platform {
namespace {

using namespace std::chrono_literals;
using Next = ProgramSide::Next;

// A relay's socket pair: the door's end is served, the test plays the program on the other.
struct Relay {
  int door = -1;
  int program = -1;
  ProgramSide::Clock::time_point t0{};
  // Must stay the last member: its initialiser calls make_pair(), which fills in `door` and
  // `program`. Declared before them, it would have their -1 defaults written over the new
  // descriptors. It also takes t0 as its starting time.
  ProgramSide side;
  Relay() : side(make_pair(), 1000, t0) {}
  // ProgramSide leaves its descriptor open, so the door's end is closed here.
  ~Relay() {
    close(door);
    if (program >= 0) close(program);
  }
  int make_pair() {
    int sv[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    door = sv[0];
    program = sv[1];
    return door;
  }
  // One round of the relay's loop on the program's side, as the poll would report it.
  std::string round(size_t waiting_for_caller = 0) {
    pollfd p = side.poll_entry(waiting_for_caller);
    // A closed end has fd -1, which poll() ignores, so polling it would only wait out the full
    // second.
    if (p.fd < 0 || poll(&p, 1, 1000) <= 0) return {};
    // Copied because the view returned by serve() points into a buffer that the next call reuses.
    return std::string(side.serve(p.revents));
  }
  std::string program_reads() {
    char buf[256];
    ssize_t n = recv(program, buf, sizeof buf, MSG_DONTWAIT);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
  }
};

TEST(ProgramSide, CarriesBytesBothWaysAndIsDoneOnceTheProgramEndedAndAllHasGone) {
  Relay r;
  r.side.from_caller("rz\r");
  EXPECT_EQ(r.side.waiting_for_program(), 3u);
  r.round();
  EXPECT_EQ(r.program_reads(), "rz\r");
  EXPECT_EQ(r.side.waiting_for_program(), 0u);

  ASSERT_EQ(write(r.program, "ZRQINIT", 7), 7);
  EXPECT_EQ(r.round(), "ZRQINIT");
  EXPECT_EQ(r.side.next(7, r.t0), Next::Relay);

  close(r.program);
  r.program = -1;
  // The closed socket polls as readable, recv() returns 0, and serve() then marks the end as
  // closed.
  EXPECT_EQ(r.round(), "");
  EXPECT_FALSE(r.side.open());
  EXPECT_EQ(r.side.poll_entry(0).fd, -1);
  // The program's last bytes still wait for the caller; once they have gone, the relay is done.
  EXPECT_EQ(r.side.next(7, r.t0), Next::Relay);
  EXPECT_EQ(r.side.next(0, r.t0), Next::Done);
}

TEST(ProgramSide, ACallerWhoLeavesTheProgramsBytesForTheStallLimitHasGone) {
  struct Case {
    const char* what;
    size_t waiting;
    std::chrono::milliseconds took_at;  // < 0: the caller took nothing
    std::chrono::milliseconds asked_at;
    Next next;
  };
  // The limit of 1000 ms is inclusive and counts from the last time the caller took bytes, at
  // first t0. So 999 ms goes on and 1000 ms ends it; after bytes taken at 500 ms the end moves to
  // 1500 ms.
  const Case cases[] = {
      {"bytes waiting, just under the limit", 5, -1ms, 999ms, Next::Relay},
      {"bytes waiting, the limit reached", 5, -1ms, 1000ms, Next::CallerGone},
      {"the caller took some since", 5, 500ms, 1499ms, Next::Relay},
      {"the caller took some, then nothing", 5, 500ms, 1500ms, Next::CallerGone},
      {"nothing waiting is no stall", 0, -1ms, 5000ms, Next::Relay},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Relay r;
    if (c.took_at >= 0ms) r.side.caller_took(r.t0 + c.took_at);
    EXPECT_EQ(r.side.next(c.waiting, r.t0 + c.asked_at), c.next);
  }
  // Nothing waiting restarts the measure.
  Relay r;
  // With nothing waiting, next() sets the start of the measure to 5000 ms. The bytes asked about
  // at 5999 ms have then waited 999 ms, and at 6000 ms the full limit.
  EXPECT_EQ(r.side.next(0, r.t0 + 5000ms), Next::Relay);
  EXPECT_EQ(r.side.next(5, r.t0 + 5999ms), Next::Relay);
  EXPECT_EQ(r.side.next(5, r.t0 + 6000ms), Next::CallerGone);
}

TEST(ProgramSide, WhatTheProgramNoLongerTakesIsDropped) {
  Relay r;
  // The program's end stops receiving but stays open, so the send in serve() fails. That empties
  // the queue and makes from_caller() drop whatever comes later.
  ASSERT_EQ(shutdown(r.program, SHUT_RD), 0);
  r.side.from_caller("ZRPOS");
  r.round();
  EXPECT_EQ(r.side.waiting_for_program(), 0u);
  r.side.from_caller("more");
  EXPECT_EQ(r.side.waiting_for_program(), 0u);
  EXPECT_TRUE(r.side.open());  // it may still be writing
  EXPECT_FALSE(r.side.poll_entry(0).events & POLLOUT);
}

TEST(ProgramSide, StopsReadingTheProgramWhileTheCallersBufferIsFull) {
  Relay r;
  EXPECT_TRUE(r.side.poll_entry(kRelayBufferLimit - 1).events & POLLIN);
  // At 65536 waiting bytes the program is no longer read. Its output stays in the socket, whose
  // buffer fills until the program's own writes have to wait.
  EXPECT_FALSE(r.side.poll_entry(kRelayBufferLimit).events & POLLIN);
}

TEST(ProgramSide, EndingShowsTheProgramAnEndOfFile) {
  Relay r;
  // end() shuts the connection down without closing the descriptor, which is enough for the
  // program's read to return 0.
  r.side.end();
  char c;
  EXPECT_EQ(read(r.program, &c, 1), 0);
}

}  // namespace
}  // namespace platform
