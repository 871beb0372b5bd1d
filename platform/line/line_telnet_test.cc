#include "platform/line/line_telnet.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/testing/tcp_pair.h"
#include "platform/testing/telnet_caller.h"

namespace platform {
namespace {

using namespace std::string_literals;
using testing::TelnetCaller;

struct Case {
  std::string raw;
  std::string data;
};

// Caller bytes and the data the door must see, whole and cut at every point.
const std::vector<Case> kInputCases = {
    {"ab", "ab"},
    {"\xff\xff"s, "\xff"s},
    {"a\xff\xff\xff\xff"s + "b", "a\xff\xff"s + "b"},
    {"a\xff\xf1"s + "b", "ab"},                           // NOP
    {"a\xff\xf4\xff\xf6"s + "b", "ab"},                   // IP, AYT
    {"a\xff\xfa\x18\x00VT100\xff\xf0"s + "b", "ab"},      // terminal type
    {"\xff\xfa\x1f\x00\xff\xff\x00\x18\xff\xf0x"s, "x"},  // window size 255x24
    {"\xff\xfb\x03z\xff\xfc\x01\xff\xfe\x01"s, "z"},      // WILL SGA, WONT/DONT ECHO
    {"\r\0x"s, "\rx"},
    {"\r\nx", "\rx"},
    {"\rx", "\rx"},
    {"\r\r\n\r\0"s, "\r\r\r"},
    {"\n\0"s, "\n\0"s},
};

TEST(TelnetCodec, TakesOutCommandsWhereverTheReadsSplitThem) {
  for (const Case& c : kInputCases) {
    for (size_t cut = 0; cut <= c.raw.size(); ++cut) {
      TelnetCodec codec;
      codec.start();
      codec.receive(c.raw.substr(0, cut));
      codec.receive(c.raw.substr(cut));
      EXPECT_EQ(codec.data(), c.data)
          << "cut at " << cut << " of " << ::testing::PrintToString(c.raw);
    }
    TelnetCodec codec;
    for (char b : c.raw) codec.receive(std::string(1, b));
    EXPECT_EQ(codec.data(), c.data) << "byte by byte: " << ::testing::PrintToString(c.raw);
  }
}

TEST(TelnetCodec, DropsASubnegotiationLongerThanItsBufferWhole) {
  // Longer than the library's largest buffer, with doubled 0xFF and a lone IAC SE-like byte
  // pair inside; what follows it is data again.
  std::string body;
  for (int i = 0; i < 40000; ++i) body += (i % 1000 == 0) ? "\xff\xff"s : "x"s;
  for (const std::string& raw : {"a\xff\xfa\x18"s + body + "\xff\xf0"s + "b",
                                 "a\xff\xfa\x18"s + body + "\xff\xfb\x03"s + "b"}) {
    for (size_t piece : {raw.size(), size_t{1000}, size_t{1}}) {
      TelnetCodec codec;
      codec.start();
      for (size_t at = 0; at < raw.size(); at += piece) codec.receive(raw.substr(at, piece));
      EXPECT_EQ(codec.data(), "ab") << "in pieces of " << piece;
    }
  }
}

TEST(TelnetCodec, KeepsCrPairsOfBinaryDataOnlyWhenAskedAndTheCallerSendsBinary) {
  struct Mode {
    bool caller_binary;
    bool fold_binary;
    std::string data;
  };
  for (const Mode& m : std::vector<Mode>{{false, true, "\r\r"},
                                         {false, false, "\r\r"},
                                         {true, true, "\r\r"},
                                         {true, false, "\r\0\r\n"s}}) {
    TelnetCodec codec;
    codec.start();
    codec.set_fold_binary_cr(m.fold_binary);
    if (m.caller_binary) codec.receive("\xff\xfb\x00"s);  // WILL BINARY
    EXPECT_EQ(codec.caller_binary(), m.caller_binary);
    codec.receive("\r\0\r\n"s);
    EXPECT_EQ(codec.data(), m.data) << m.caller_binary << m.fold_binary;
  }
}

TEST(TelnetCodec, RefusesOptionsItDoesNotSpeak) {
  TelnetCodec codec;
  codec.receive("\xff\xfd\x18\xff\xfb\x1f"s);  // DO TTYPE, WILL NAWS
  EXPECT_EQ(codec.wire(), "\xff\xfc\x18\xff\xfe\x1f"s);
  EXPECT_EQ(codec.data(), "");
}

struct Connection {
  int door = -1;
  int caller = -1;
  Connection() {
    int sv[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    door = sv[0];
    caller = sv[1];
  }
  ~Connection() {
    close(door);
    if (caller >= 0) close(caller);
  }
};

// A TCP connection on 127.0.0.1, as a BBS hands the door its caller's.
struct TcpConnection {
  int door = -1;
  int caller = -1;
  explicit TcpConnection(int door_receive_buffer = 0, int caller_receive_buffer = 0) {
    auto pair = testing::tcp_pair(door_receive_buffer, caller_receive_buffer);
    door = pair.door;
    caller = pair.caller;
    EXPECT_GE(door, 0);
  }
  ~TcpConnection() {
    close(door);
    if (caller >= 0) close(caller);
  }
  // Waits until `bytes` wait unread at the door's end, or the kernel holds no more of them.
  void wait_until_door_holds(int bytes) const {
    for (int i = 0, held = 0; i < 2000; ++i) {
      if (ioctl(door, FIONREAD, &held) == 0 && held >= bytes) return;
      poll(nullptr, 0, 5);
    }
  }
};

std::string receive_all(Line& line) {
  std::string got;
  while (line.peek()) got.push_back(static_cast<char>(line.receive()));
  return got;
}

TEST(TelnetLine, TelnetCallerGetsEveryByteAndItsNegotiationNeverArrivesAsKeys) {
  Connection conn;
  TelnetLine line(conn.door);
  ASSERT_TRUE(line.take());

  TelnetCaller caller;
  caller.read_from(conn.caller);
  EXPECT_TRUE(caller.door_binary);
  EXPECT_TRUE(caller.caller_binary);
  EXPECT_TRUE(caller.door_echoes);
  EXPECT_TRUE(caller.door_sga);

  // The caller's answers, a terminal type and a window size come one byte at a time, between
  // the door's reads; its keys are around and among them.
  telnet_iac(caller.telnet(), TELNET_NOP);
  caller.send("k1");
  telnet_ttype_is(caller.telnet(), "ANSI");
  caller.send("\xff\r"s);
  const char naws[] = {0, 80, 0, static_cast<char>(0xff)};
  telnet_subnegotiation(caller.telnet(), TELNET_TELOPT_NAWS, naws, sizeof naws);
  caller.wire += "\r\0"s + "\r\n"s;
  std::string keys;
  for (char b : caller.wire) {
    ASSERT_EQ(send(conn.caller, &b, 1, 0), 1);
    keys += receive_all(line);
  }
  caller.wire.clear();
  EXPECT_EQ(keys, "k1\xff\r\r\r"s);

  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  for (char b : all + all) line.send(static_cast<std::byte>(b));
  line.flush();
  caller.data.clear();
  caller.read_from(conn.caller);
  EXPECT_EQ(caller.data, all + all);
}

TEST(TelnetLine, AFloodOfKeysIsHeldOnlyAsFarAsTheInputBufferGoes) {
  TcpConnection conn(/*door_receive_buffer=*/1 << 20);
  TelnetLine line(conn.door);
  ASSERT_TRUE(line.take());
  TelnetCaller caller;
  caller.read_from(conn.caller);
  caller.write_to(conn.caller);
  receive_all(line);

  // The whole flood has arrived before the door reads: it keeps the first few KiB of it, and
  // still answers the command in the middle of what it drops (DO TTYPE: WONT TTYPE).
  const std::string flood = std::string(100'000, 'A') + "\xff\xfd\x18"s + std::string(100'000, 'A');
  ASSERT_EQ(send(conn.caller, flood.data(), flood.size(), 0), ssize_t(flood.size()));
  conn.wait_until_door_holds(static_cast<int>(flood.size()));
  const std::string kept = receive_all(line);
  EXPECT_GT(kept.size(), 0u);
  EXPECT_LE(kept.size(), 4096u);
  EXPECT_EQ(kept.find_first_not_of('A'), std::string::npos);
  EXPECT_TRUE(line.carrier());
  char answer[8];
  EXPECT_EQ(std::string(answer, static_cast<size_t>(std::max<ssize_t>(
                                    0, recv(conn.caller, answer, sizeof answer, MSG_DONTWAIT)))),
            "\xff\xfc\x18"s);

  // A key after it arrives as it was sent.
  ASSERT_EQ(send(conn.caller, "Y", 1, 0), 1);
  conn.wait_until_door_holds(1);
  EXPECT_EQ(receive_all(line), "Y");
}

TEST(TelnetLine, ACallerWhoStopsReadingIsGoneByTheStallLimitHoweverMuchTheKernelHolds) {
  const std::string block(4096, 'x');
  {
    // The socket would take all of it: the door still stops at what it lets the socket hold.
    TcpConnection conn;
    TelnetLine line(conn.door, /*stall_limit_ms=*/300);
    ASSERT_TRUE(line.take());
    bool carrier = true;
    for (int i = 0; i < 256 && carrier; ++i) carrier = line.send_text(block);
    line.flush();
    EXPECT_FALSE(line.carrier());
  }
  // A caller who reads gets every byte of the same, and the carrier stays.
  TcpConnection conn;
  TelnetLine line(conn.door, /*stall_limit_ms=*/300);
  ASSERT_TRUE(line.take());
  TelnetCaller caller;
  std::thread reader([&] { caller.read_from(conn.caller, 1000); });
  for (int i = 0; i < 256; ++i) line.send_text(block);
  line.flush();
  EXPECT_TRUE(line.carrier());
  reader.join();
  EXPECT_EQ(caller.data.size(), 256 * block.size());
}

TEST(TelnetLine, CarrierAndHangUpAreTheConnections) {
  {
    Connection conn;
    TelnetLine line(conn.door);
    ASSERT_TRUE(line.take());
    EXPECT_TRUE(line.carrier());
    close(conn.caller);
    conn.caller = -1;
    EXPECT_FALSE(line.carrier());
    EXPECT_FALSE(line.take());
  }
  {
    Connection conn;
    TelnetLine line(conn.door);
    ASSERT_TRUE(line.take());
    line.send(std::byte{0xff});
    line.hang_up();
    EXPECT_FALSE(line.carrier());
    TelnetCaller caller;
    EXPECT_TRUE(caller.read_from(conn.caller));
    EXPECT_EQ(caller.data, "\xff"s);
  }
  TelnetLine closed(1000);
  EXPECT_FALSE(closed.take());
}

TEST(TelnetLine, PurgedOutputNeverLeavesHalfADoubledFF) {
  // The caller reads nothing while the door's queue grows past what the socket holds, so a purge
  // comes in the middle of the 0xFF bytes; one of the two leads puts the cut between a pair.
  for (std::string lead : {"", "x"}) {
    Connection conn;
    int small = 4096;
    setsockopt(conn.door, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    TelnetLine line(conn.door);
    ASSERT_TRUE(line.take());
    TelnetCaller caller;
    caller.read_from(conn.caller);
    caller.write_to(conn.caller);
    receive_all(line);
    caller.data.clear();

    for (char c : lead) line.send(static_cast<std::byte>(c));
    for (int i = 0; i < 3000; ++i) line.send(std::byte{0xff});
    line.purge_output();
    line.send(std::byte{'A'});
    std::thread reader([&] { caller.read_from(conn.caller, 500); });
    line.flush();
    reader.join();
    ASSERT_FALSE(caller.data.empty());
    EXPECT_EQ(caller.data.back(), 'A') << "lead " << lead.size();
    EXPECT_EQ(caller.data.substr(0, lead.size()), lead);
    EXPECT_EQ(caller.data.find_first_not_of("\xff"s, lead.size()), caller.data.size() - 1);
  }
}

}  // namespace
}  // namespace platform
