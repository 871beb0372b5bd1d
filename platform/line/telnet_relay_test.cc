#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/line/line_telnet.h"
#include "platform/line/transfer_relay.h"
#include "platform/programs/programs.h"
#include "platform/testing/file_bytes.h"
#include "platform/testing/telnet_caller.h"
#include "platform/testing/temp_dir.h"

namespace platform {
namespace {

using namespace std::string_literals;
using testing::TelnetCaller;
using testing::TempDir;

struct Pair {
  int a = -1;
  int b = -1;
  Pair() {
    int sv[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    a = sv[0];
    b = sv[1];
  }
  ~Pair() {
    if (a >= 0) close(a);
    if (b >= 0) close(b);
  }
};

std::string receive_all(Line& line) {
  std::string got;
  while (line.peek()) got.push_back(static_cast<char>(line.receive()));
  return got;
}

// A door line whose opening negotiation the caller has answered: binary both ways.
struct Call {
  Pair conn;  // a: the door's, b: the caller's
  TelnetLine line{conn.a};
  TelnetCaller caller;
  Call() {
    EXPECT_TRUE(line.take());
    caller.read_from(conn.b);
    caller.write_to(conn.b);
    for (int i = 0; i < 20 && !line.codec().caller_binary(); ++i) {
      receive_all(line);
      usleep(10'000);
    }
    EXPECT_TRUE(line.codec().caller_binary());
  }
};

std::string read_file(const std::string& path) { return testing::slurp(path); }

// Every byte value, the pairs a telnet filter could fold or double, and enough noise to need
// many Zmodem frames.
std::string archive_bytes() {
  std::string bytes;
  for (int round = 0; round < 4; ++round) {
    for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
  }
  bytes += "\r\0\r\n\xff\xff@\r\r\0\xff\xf0\xff\xfa"s;
  uint32_t seed = 12345;
  for (int i = 0; i < 150'000; ++i) {
    seed = seed * 1103515245u + 12345u;
    bytes.push_back(static_cast<char>(seed >> 24));
  }
  return bytes;
}

TEST(TelnetRelay, ZmodemCarriesAFileWithFFBytesIntactBothWays) {
  const std::string content = archive_bytes();
  for (bool download : {true, false}) {
    Call call;
    TempDir door_dir, caller_dir;
    (download ? door_dir : caller_dir).write("MAIL.QWK", content);

    call.line.release();
    auto relay = start_transfer_relay(call.line);
    ASSERT_TRUE(relay);
    ASSERT_EQ(call.line.child_fd(), relay->child_fd());
    ASSERT_NE(call.line.child_fd(), call.conn.a);

    Pair program;  // a: the caller's filter, b: the caller's rz or sz
    std::thread caller_program([&] {
      auto rc = download ? system_programs().run("rz", {"-b", "-q"}, {program.b, program.b},
                                                 caller_dir.path())
                         : system_programs().run("sz", {"-b", "-q", "MAIL.QWK"},
                                                 {program.b, program.b}, caller_dir.path());
      EXPECT_EQ(rc.value_or(-1), 0) << "caller side, download " << download;
      close(program.b);
      program.b = -1;
    });
    std::thread filter([&] { call.caller.carry(call.conn.b, program.a); });

    ChildStdio stdio{call.line.child_fd(), call.line.child_out_fd()};
    auto rc = download
                  ? system_programs().run("sz", {"-b", "-q", "MAIL.QWK"}, stdio, door_dir.path())
                  : system_programs().run("rz", {"-b", "-q"}, stdio, door_dir.path());
    EXPECT_EQ(rc.value_or(-1), 0) << "door side, download " << download;
    relay->finish();
    caller_program.join();
    filter.join();

    const std::string got = read_file((download ? caller_dir : door_dir) / "MAIL.QWK");
    EXPECT_EQ(got.size(), content.size()) << "download " << download;
    EXPECT_TRUE(got == content) << "download " << download;
    EXPECT_FALSE(relay->caller_gone());
    EXPECT_EQ(call.line.child_fd(), -1);
  }
}

TEST(TelnetRelay, ProgramGetsCleanBinaryInputAndTheLineGoesOnAfterIt) {
  Call call;
  call.line.release();
  auto relay = start_transfer_relay(call.line);
  ASSERT_TRUE(relay);
  call.caller.send("a\xff"s);
  telnet_iac(call.caller.telnet(), TELNET_NOP);
  call.caller.send("\r\0b"s);
  call.caller.write_to(call.conn.b);

  // head echoes the five data bytes back and ends; the relay ends when its output has gone.
  auto rc = system_programs().run("head", {"-c", "5"}, {relay->child_fd(), relay->child_fd()});
  EXPECT_EQ(rc.value_or(-1), 0);
  relay->finish();
  call.caller.read_from(call.conn.b);
  EXPECT_EQ(call.caller.data, "a\xff\r\0b"s);

  // Keys fold their CR pairs again, and the negotiated state carries on.
  ASSERT_TRUE(call.line.take());
  call.caller.data.clear();
  call.caller.send("k\r\0"s);
  call.caller.write_to(call.conn.b);
  call.line.send(std::byte{0xff});
  call.line.flush();
  call.caller.read_from(call.conn.b);
  EXPECT_EQ(call.caller.data, "\xff"s);
  EXPECT_EQ(receive_all(call.line), "k\r");
}

TEST(TelnetRelay, EndsWhenTheCallerHangsUp) {
  Call call;
  call.line.release();
  auto relay = start_transfer_relay(call.line);
  ASSERT_TRUE(relay);
  close(call.conn.b);
  call.conn.b = -1;
  // cat ends only when its input does: the relay closes it once the caller has gone.
  auto rc = system_programs().run("cat", {}, {relay->child_fd(), relay->child_fd()});
  EXPECT_EQ(rc.value_or(-1), 0);
  relay->finish();
  EXPECT_TRUE(relay->caller_gone());
  EXPECT_FALSE(call.line.carrier());
}

TEST(TelnetRelay, ACallerWhoStopsReadingEndsTheTransferAsALostCarrier) {
  // The caller's end is never read: what the program sends piles up until nothing moves.
  for (const char* program : {"head", "sh"}) {
    SCOPED_TRACE(program);
    Call call;
    call.line.release();
    auto relay = start_transfer_relay(call.line, /*stall_limit_ms=*/300);
    ASSERT_TRUE(relay);
    ChildStdio stdio{relay->child_fd(), relay->child_fd()};
    // head keeps writing until its output breaks; sh writes a burst and ends first, leaving its
    // bytes with a caller who takes none.
    auto rc = std::string(program) == "head"
                  ? system_programs().run("head", {"-c", "100000000", "/dev/zero"}, stdio)
                  : system_programs().run("sh", {"-c", "head -c 300000 /dev/zero; true"}, stdio);
    EXPECT_TRUE(rc.has_value());
    relay->finish();
    EXPECT_TRUE(relay->caller_gone());
    EXPECT_FALSE(call.line.carrier());
  }
}

TEST(TelnetRelay, OnlyATelnetLineHasOne) {
  Pair conn;
  FdLine line("fd:" + std::to_string(conn.a), conn.a, conn.a, false);
  EXPECT_EQ(start_transfer_relay(line), nullptr);
}

}  // namespace
}  // namespace platform
