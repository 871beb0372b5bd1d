/*
 * Runs lines against real kernel objects (socket pairs, pipes and pseudo-terminals), with the test
 * playing the caller on the far end. The usual course is to build a line on one end, take() it,
 * move bytes or close something, and then compare what arrived with what carrier() reports. Output
 * waits in the line's queue, so the order of sending, flushing and draining decides what a check
 * sees. Carrier may also be answered from a recent poll, which is why some tests flush or call
 * carrier() before they rely on a loss.
 */
#include "platform/line/line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/line/line_fd.h"
#include "platform/programs/programs.h"

namespace platform {
namespace {

// The line under test is built on `door`; the test reads and writes `caller`. Declare the pair
// before the line: locals are destroyed in reverse order, so the descriptor is then still open
// while the line is destroyed.
struct SocketPair {
  int door = -1;
  int caller = -1;
  SocketPair() {
    int sv[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    door = sv[0];
    caller = sv[1];
  }
  ~SocketPair() {
    if (door >= 0) close(door);
    close_caller();
  }
  // The -1 keeps the destructor from closing the number a second time, when it might already
  // belong to another descriptor.
  void close_caller() {
    if (caller >= 0) close(caller);
    caller = -1;
  }
  // What the caller can read now, without waiting.
  std::string drain() const {
    // The loop ends both at end of file (0) and when nothing is waiting (-1), so an empty result
    // alone does not show that the line hung up.
    std::string got;
    char buf[4096];
    ssize_t n;
    while ((n = recv(caller, buf, sizeof buf, MSG_DONTWAIT)) > 0) got.append(buf, n);
    return got;
  }
};

// The result of send() is ignored, so this also serves tests in which the carrier goes away half
// way through the text.
void send_text(Line& line, std::string_view text) {
  for (char c : text) line.send(static_cast<std::byte>(c));
}

// peek() decides when to stop, because receive() on an empty line returns a zero byte that looks
// the same as a NUL sent by the caller.
std::string receive_all(Line& line) {
  std::string got;
  while (auto c = line.peek()) got.push_back(static_cast<char>(line.receive()));
  return got;
}

class LineTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { install_hangup_signals(); }
};

// Nothing is taken here, so descriptors 3 and 17 need not be open. The number is read as decimal
// and the kind is rebuilt from it, which turns "fd:017" into "fd:17". A descriptor of -1 means
// that the line has none to give a child directly.
TEST_F(LineTest, KindsAndDescriptorsFollowTheLineSetting) {
  struct Case {
    const char* line_name;
    const char* kind;
    int in_fd;
    int out_fd;
  };
  for (const Case& c : std::vector<Case>{{"", "stdio", 0, 1},
                                         {"stdio", "stdio", 0, 1},
                                         {"fd:3", "fd:3", 3, 3},
                                         {"fd:017", "fd:17", 17, 17},
                                         {"/dev/ttyS0", "/dev/ttyS0", -1, -1},
                                         {"telnet:4", "telnet:4", -1, -1}}) {
    auto line = make_line(c.line_name, 0);
    EXPECT_EQ(line->kind(), c.kind) << c.line_name;
    EXPECT_EQ(line->child_fd(), c.in_fd) << c.line_name;
    EXPECT_EQ(line->child_out_fd(), c.out_fd) << c.line_name;
  }
}

TEST_F(LineTest, LinesThatCannotBeTakenFail) {
  SocketPair unused;  // keeps descriptor numbers below from being free by chance
  int file = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
  int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
  int unconnected = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int pipe_fds[2];
  ASSERT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0);
  // Yields a number that was valid a moment ago and is closed now.
  int closed = dup(null_fd);
  close(closed);

  // Two sorts of failure meet here. Malformed numbers such as "fd:3x" already become an untakeable
  // line in make_line(), while well-formed ones give a line whose take() has to refuse the
  // descriptor or device. Either way the caller of make_line() gets an object and learns of the
  // failure from take().
  for (const std::string& line_name : std::vector<std::string>{
           "fd:", "fd:x", "fd:-1", "fd:3x", "fd:" + std::to_string(closed),
           "fd:" + std::to_string(file), "fd:" + std::to_string(null_fd),
           "fd:" + std::to_string(unconnected),
           "fd:" + std::to_string(pipe_fds[0]),  // one way only
           "telnet:", "telnet:x", "telnet:" + std::to_string(closed),
           "telnet:" + std::to_string(file), "/nonexistent/ttyS9", "/dev/null"}) {
    auto line = make_line(line_name, 2400);
    EXPECT_FALSE(line->take()) << line_name;
    EXPECT_FALSE(line->carrier()) << line_name;
  }
  for (int fd : {file, null_fd, unconnected, pipe_fds[0], pipe_fds[1]}) close(fd);
}

TEST_F(LineTest, SocketCarriesBytesBothWaysUnchanged) {
  SocketPair s;
  auto line = make_line("fd:" + std::to_string(s.door), 0);
  ASSERT_TRUE(line->take());
  EXPECT_TRUE(line->carrier());

  // All 256 values include NUL, CR, LF and 0xff, the bytes that string handling, terminal modes or
  // telnet coding would be likeliest to change.
  std::string all_bytes;
  for (int b = 0; b < 256; ++b) all_bytes.push_back(static_cast<char>(b));
  send_text(*line, all_bytes);
  line->flush();
  EXPECT_EQ(s.drain(), all_bytes);

  EXPECT_EQ(line->peek(), std::nullopt);
  EXPECT_EQ(line->receive(), std::byte{0});
  // The literal is split because a hex escape runs on for as long as hex digits follow: "\xffa"
  // would be read as one oversized escape, not as 0xff and 'a'.
  ASSERT_EQ(write(s.caller,
                  "\xff"
                  "a\r",
                  3),
            3);
  EXPECT_EQ(line->peek(), std::byte{0xff});
  EXPECT_EQ(line->peek(), std::byte{0xff});  // peeking takes nothing
  EXPECT_EQ(receive_all(*line),
            "\xff"
            "a\r");
}

// Output goes in batches (a full one at once, an older one with the next byte), and whatever
// is queued goes before every pause of the door and before every program it runs.
TEST_F(LineTest, OutputGoesInBatchesAndBeforeEveryPauseAndProgram) {
  SocketPair s;
  FdLine line("fd", s.door, s.door, false);
  ASSERT_TRUE(line.take());
  // No flush follows, so all 4096 bytes must have left by themselves by the time drain() looks.
  const std::string batch(4096, 'x');
  send_text(line, batch);
  EXPECT_EQ(s.drain(), batch);

  send_text(line, "Please wait...\r\n");
  // The pause itself has to send the queue; otherwise the caller would look at a silent screen
  // until the next flush.
  system_clock().sleep_ms(1);
  EXPECT_EQ(s.drain(), "Please wait...\r\n");

  send_text(line, "Packing\r\n");
  // Text still queued when a program starts could be overtaken by what the program writes.
  EXPECT_EQ(system_programs().run("true", {}, {}), 0);
  EXPECT_EQ(s.drain(), "Packing\r\n");
}

// A text queued at once goes out as the same bytes queued one by one, batches and all.
TEST_F(LineTest, TextsGoOutAsTheirBytesWould) {
  std::string all_bytes;
  for (int b = 0; b < 256; ++b) all_bytes.push_back(static_cast<char>(b));
  // The 256 byte values contain a NUL, so the text must go by its length and not stop at a
  // terminator. The 9000 bytes make two of the 4096-byte batches used above and 808 more, so one
  // call has to cross batch ends and leave a rest for the flush.
  for (const std::string& text : {std::string("Mesg 1\r\n"), all_bytes, std::string(9000, 'y')}) {
    SocketPair s;
    FdLine line("fd", s.door, s.door, false);
    ASSERT_TRUE(line.take());
    EXPECT_TRUE(line.send_text(text));
    EXPECT_TRUE(line.send_text(""));
    line.flush();
    EXPECT_EQ(s.drain(), text);
  }
  SocketPair s;
  FdLine line("fd", s.door, s.door, false);
  ASSERT_TRUE(line.take());
  s.close_caller();
  // Asking for the carrier first makes the line notice the loss, so the send_text() after it has
  // to refuse at once.
  EXPECT_FALSE(line.carrier());
  EXPECT_FALSE(line.send_text("to nobody"));
}

TEST_F(LineTest, PeerClosingIsCarrierLossAtOnce) {
  // SHUT_WR ends only the caller's sending; its socket could still receive. The line counts that
  // as a loss all the same, since no key can come any more, and a later take() fails too.
  for (bool half_close : {false, true}) {
    SocketPair s;
    FdLine line("fd", s.door, s.door, false);
    ASSERT_TRUE(line.take());
    if (half_close) {
      shutdown(s.caller, SHUT_WR);
    } else {
      s.close_caller();
    }
    EXPECT_FALSE(line.carrier()) << half_close;
    EXPECT_FALSE(line.send(std::byte{'x'})) << half_close;
    line.flush();  // must neither block nor raise SIGPIPE
    EXPECT_FALSE(line.take()) << half_close;
  }
}

// While output streams the line may answer from a poll made a moment before; a flush (which
// every key wait makes) ends that, and a streaming sender still sees the loss soon.
TEST_F(LineTest, HangUpAndKeysDuringOutputAreSeen) {
  for (bool flush_first : {true, false}) {
    SocketPair s;
    FdLine line("fd", s.door, s.door, false);
    ASSERT_TRUE(line.take());
    send_text(line, "streaming");
    ASSERT_EQ(write(s.caller, "k", 1), 1);
    if (flush_first) {
      line.flush();
      EXPECT_EQ(line.peek(), std::byte{'k'});
      EXPECT_EQ(line.receive(), std::byte{'k'});
    }
    shutdown(s.caller, SHUT_WR);
    if (flush_first) {
      line.flush();
      EXPECT_FALSE(line.carrier());
    } else {
      // Without a flush the loss may show only after some more sends. The loop allows 5000 of them
      // at least 200 microseconds apart, so one second or more, and stops at the first send that
      // reports it.
      bool carrier = true;
      for (int i = 0; i < 5000 && carrier; ++i) {
        carrier = line.send(std::byte{'x'});
        if (carrier) usleep(200);
      }
      EXPECT_FALSE(carrier);
      EXPECT_FALSE(line.carrier());
    }
    EXPECT_EQ(s.drain(), flush_first ? "streaming" : "");  // unsent output to a gone peer drops
  }
}

TEST_F(LineTest, QueuedOutputToAGonePeerIsDropped) {
  SocketPair s;
  FdLine line("fd", s.door, s.door, false);
  ASSERT_TRUE(line.take());
  // The text is queued while the caller is still there, so the loss is first met by flush(), and
  // release() then has to cope with a line already gone.
  send_text(line, "queued text");
  s.close_caller();
  line.flush();
  line.release();
  EXPECT_FALSE(line.carrier());
}

TEST_F(LineTest, PipesLoseCarrierWhenEitherSideCloses) {
  // The two pipes stand for standard input and output. Closing the input's writer shows as an end
  // of file without any output; closing the output's reader is brought out here by writing.
  for (bool close_reader : {false, true}) {
    int to_door[2], from_door[2];
    ASSERT_EQ(pipe2(to_door, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(from_door, O_CLOEXEC), 0);
    FdLine line("stdio", to_door[0], from_door[1], false);
    ASSERT_TRUE(line.take());
    ASSERT_EQ(write(to_door[1], "k", 1), 1);
    EXPECT_EQ(line.receive(), std::byte{'k'});
    // A reference into the array, so that the -1 stored below makes the clean-up loop skip the
    // descriptor already closed.
    int& closed = close_reader ? from_door[0] : to_door[1];
    close(closed);
    closed = -1;
    if (close_reader) {
      send_text(line, "text\r\n");  // a write to the closed pipe: EPIPE, not a signal
      line.flush();
    }
    EXPECT_FALSE(line.carrier()) << close_reader;
    for (int fd : {to_door[0], to_door[1], from_door[0], from_door[1]}) {
      if (fd >= 0) close(fd);
    }
  }
}

TEST_F(LineTest, TerminalIsRawWhileTakenAndRestoredAfter) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios before{};
  ASSERT_EQ(tcgetattr(slave, &before), 0);
  FdLine line("fd", slave, slave, false);

  for (int round = 0; round < 2; ++round) {  // taken again after a transfer program
    ASSERT_TRUE(line.take()) << round;
    termios raw{};
    ASSERT_EQ(tcgetattr(slave, &raw), 0);
    // With ICANON off, input arrives without waiting for a line end; with ECHO off, the terminal
    // does not send keys back; with ISIG off, control characters raise no signals.
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(raw.c_oflag & OPOST, 0u);

    send_text(line, "a\nb");  // no newline translation on the line
    line.flush();
    ASSERT_EQ(write(master, "\x03\r", 2), 2);  // Ctrl-C is a byte, not a signal
    std::string got;
    // Input may take a moment to come through the terminal, so this tries up to 100 times with 10
    // ms between tries, about a second in all.
    for (int i = 0; i < 100 && got.size() < 2; ++i) {
      got += receive_all(line);
      if (got.size() < 2) usleep(10000);
    }
    EXPECT_EQ(got, "\x03\r");
    char buf[16];
    // Exactly 3 bytes: newline translation would make it 4 ("a\r\nb"), and echo would add the two
    // keys written above.
    EXPECT_EQ(read(master, buf, sizeof buf), 3);
    EXPECT_EQ(std::string(buf, 3), "a\nb");

    line.release();
    termios after{};
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
  }
  EXPECT_TRUE(line.take());
  // Closing the master hangs up the terminal. The line must report that, and release() must still
  // return although there is no caller left.
  close(master);
  EXPECT_FALSE(line.carrier());
  line.release();
  close(slave);
}

TEST_F(LineTest, PurgesDropWaitingBytes) {
  SocketPair s;
  FdLine line("fd", s.door, s.door, false);
  ASSERT_TRUE(line.take());
  ASSERT_EQ(write(s.caller, "junk", 4), 4);
  // Makes the line read from the socket, so that the purge has bytes to drop in two places: in the
  // line's own buffer and, after the next write, in the kernel.
  ASSERT_TRUE(line.peek());
  ASSERT_EQ(write(s.caller, "more", 4), 4);  // still in the socket, not yet read
  line.purge_input();
  EXPECT_EQ(line.peek(), std::nullopt);

  send_text(line, "unsent");
  // The flush afterwards proves that the queue is empty, and the last check that purging does not
  // count as losing the caller.
  line.purge_output();
  line.flush();
  EXPECT_EQ(s.drain(), "");
  EXPECT_TRUE(line.carrier());
}

TEST_F(LineTest, HangUpSendsWhatIsQueuedThenDisconnects) {
  SocketPair s;
  FdLine line("fd", s.door, s.door, false);
  ASSERT_TRUE(line.take());
  send_text(line, "Goodbye!");
  // No flush comes before this, so hang_up() has to send the queue itself before it disconnects.
  line.hang_up();
  EXPECT_EQ(s.drain(), "Goodbye!");
  char c;
  // A result of 0 is the end of file; a socket that was open but empty would give -1 here.
  EXPECT_EQ(recv(s.caller, &c, 1, MSG_DONTWAIT), 0);  // end of file: the door hung up
  EXPECT_FALSE(line.carrier());
  line.release();  // the door deinitialises after the hang-up
}

TEST_F(LineTest, HangUpClosesATerminalLine) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  FdLine line("fd", slave, slave, false);
  ASSERT_TRUE(line.take());
  send_text(line, "Goodbye!");
  line.hang_up();
  char buf[32];
  // The 8 bytes are read only after the hang-up, so closing the terminal must not discard output
  // the caller has yet to read.
  EXPECT_EQ(read(master, buf, sizeof buf), 8);
  EXPECT_EQ(std::string(buf, 8), "Goodbye!");
  EXPECT_EQ(read(master, buf, sizeof buf), -1);  // EIO: no terminal is open on the other side
  EXPECT_EQ(errno, EIO);
  close(master);
  close(slave);  // now /dev/null
}

TEST_F(LineTest, FlushGivesUpOnAPeerThatTakesNothing) {
  SocketPair s;
  FdLine line("fd", s.door, s.door, false, /*stall_limit_ms=*/300);
  ASSERT_TRUE(line.take());
  std::string block(4096, 'x');
  // At most 1024 blocks of 4096 bytes, 4 MiB in all, which is far more than a socket pair normally
  // buffers. Once the buffer is full nothing moves, and the loop ends as soon as the line gives
  // the caller up.
  for (int i = 0; i < 1024 && line.carrier(); ++i) send_text(line, block);
  line.flush();
  EXPECT_FALSE(line.carrier());
}

TEST_F(LineTest, SpeedIsTheDropFileRateOrTheNextStandardOne) {
  struct Case {
    uint32_t baud;
    speed_t speed;
  };
  // A rate without a constant of its own goes up to the next one, never down: 14400 gives B19200
  // and 28800 gives B38400. A rate above the whole table gets its highest entry, so 4000000 gives
  // B3000000, and 0 stays B0.
  for (const Case& c : std::vector<Case>{{0, B0},
                                         {300, B300},
                                         {2400, B2400},
                                         {14400, B19200},
                                         {28800, B38400},
                                         {38400, B38400},
                                         {115200, B115200},
                                         {4000000, B3000000}}) {
    EXPECT_EQ(speed_for_baud(c.baud), c.speed) << c.baud;
  }
}

}  // namespace
}  // namespace platform
