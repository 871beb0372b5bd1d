// The program itself, run in a scratch directory as a SysOp runs it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/testing/temp_dir.h"
#include "scanlet/test_packets.h"

namespace scanlet {
namespace {

using namespace scanlet::testing;

const std::string kBanner =
    "scanlet - FidoNet<tm> Message Packet Disassembler - Version 1.50\n\n\r";
// Raw code page 437 bytes, as a run in the C locale writes them; ColoursAndUtf8 expects the same
// three blocks as U+2593, U+2592 and U+2591.
const std::string kEnd = "\n\r          \xB2\xB1\xB0 End-of-Message =-= Hit Any Key \xB0\xB1\xB2 ";
const std::string kPause = std::string(15, ' ') + " \xF0\xF0\xF0 Any Key to Continue \xF0\xF0\xF0 ";

std::string program() {
  const char* bin = std::getenv("OMV_BIN");
  return std::string(bin ? bin : "bin") + "/scanlet";
}

struct Result {
  int code = -1;
  std::string out;
};

// Runs in the forked child and never returns: exit code 120 means the directory could not be
// entered, 127 that the program did not start. The program sees `env` and nothing else, so the
// test run's own NO_COLOR or LANG cannot change a listing.
void exec_program(const std::string& dir, const std::vector<std::string>& env) {
  if (chdir(dir.c_str()) != 0) _exit(120);
  std::vector<char*> envp;
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  std::string path = program();
  char* argv[] = {const_cast<char*>("scanlet"), nullptr};
  execve(path.c_str(), argv, envp.data());
  _exit(127);
}

// Runs the program in `dir` with only `env`; keys come from a pipe holding `keys`, or from
// /dev/null when there are none. A non-zero `address_space` bounds the program's memory.
Result run(const std::string& dir, std::optional<std::string> keys = std::nullopt,
           std::vector<std::string> env = {"NO_COLOR=1", "LC_ALL=C"}, rlim_t address_space = 0) {
  int out[2], in[2];
  EXPECT_EQ(pipe(out), 0);
  EXPECT_EQ(pipe(in), 0);
  if (keys) {
    // Written before the fork, while nobody reads, so the keys must fit in the pipe's buffer or
    // this blocks.
    EXPECT_EQ(write(in[1], keys->data(), keys->size()), ssize_t(keys->size()));
  }
  // Closed before the fork so that the child holds no write end: after the last key it reads end
  // of file instead of waiting for ever.
  close(in[1]);
  pid_t pid = fork();
  if (pid == 0) {
    int key_fd = keys ? in[0] : open("/dev/null", O_RDONLY);
    dup2(key_fd, 0);
    dup2(out[1], 1);
    if (address_space > 0) {
      const rlimit limit{address_space, address_space};
      setrlimit(RLIMIT_AS, &limit);
    }
    exec_program(dir, env);
  }
  close(in[0]);
  // Without this the parent's own write end would keep the read loop below from ever seeing end of
  // file.
  close(out[1]);
  Result r;
  char buf[4096];
  ssize_t n;
  while ((n = read(out[0], buf, sizeof buf)) > 0) r.out.append(buf, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  // Waited for only after the output has been read to its end: a child blocked on a full pipe
  // would never exit.
  waitpid(pid, &status, 0);
  // A death by signal is kept apart from exit codes, which stop at 255: signal 11 gives 1011.
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
  return r;
}

class Program : public ::testing::Test {
 protected:
  void write_file(const std::string& name, const std::string& content) {
    tmp_.write(name, content);
  }
  platform::testing::TempDir tmp_;
  const std::string dir_ = tmp_.path();
};

// `text` must bring its own closing zero byte; without one the message is not ended. Ann is the
// addressee and Bob the sender.
std::string message(std::string_view text, formats::PackedMessageHeader m = basic_message()) {
  return message_bytes(m, "01 Jan 90  00:00:00", "Ann", "Bob", "Hi", text);
}

TEST_F(Program, DirectoryWithoutPackets) {
  write_file("readme.txt", "no packets here");
  auto r = run(dir_);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, kBanner);
}

TEST_F(Program, WholeListingPipedFromDevNull) {
  auto m = basic_message();
  m.orig_net = 30027;
  m.cost = 5;
  m.attributes = 0x0101;
  std::string long_text;
  for (int i = 0; i < 13; ++i) long_text += "line\r";
  formats::PacketHeader h = basic_header();
  h.product_code = 12;
  h.ext_orig_zone = 2;
  h.ext_dest_zone = 3;
  h.orig_point = 1;
  h.password = {'p', 'w', 0, 0, 0, 0, 0, 0};
  write_file("b.PKT", header_bytes(h) + message(long_text + std::string("\n\xe9\0", 3), m) +
                          end_of_packet());
  write_file("a.pkt", header_bytes(basic_header()) + end_of_packet());
  write_file("c.out", "tiny");
  write_file("d\x1b[31m.hut", "");
  auto r = run(dir_);
  EXPECT_EQ(r.code, 0);
  std::string text;
  for (int i = 0; i < 13; ++i) text += "line\n\r";
  // The .pkt names come first, in either case, then c.out, then the .hut file. In the message the
  // line feed shows as 0a and the closing zero as 00, while 0xE9 stays raw; its literal is split
  // because the digits 00 would join the escape.
  EXPECT_EQ(r.out,
            kBanner +
                "Reading Packet 'a.pkt' From 1:2/3 To 1:4/5 (No Password)\n\rDated Jan 2, 1990 "
                "03:04:05 (2400 baud) Created by Fido\n\n\r--- NULL Packet\n\n\r"
                "Reading Packet 'b.PKT' From 2:2/3.1 To 3:4/5.0 Password 'pw      '\n\rDated Jan "
                "2, 1990 03:04:05 (2400 baud) Created by FrontDoor\n\n\r"
                "Message from 30027/3 to 4/5 - Reply to 5\n\r*PRIVATE* *LOCAL* \n\r"
                "SENT: 01 Jan 90  00:00:00\n\r TO : Ann\n\rFROM: Bob\n\rSUBJ: Hi\n\r" +
                text + kPause +
                "\n\n\r0a\xe9"
                "00" +
                kEnd + "\n\n\r\n\n\r" +
                "Reading Packet 'c.out'  <*><*><*> Too Short for a Packet Header (4 bytes) "
                "<*><*><*>\n\r"
                "Reading Packet 'd?[31m.hut'  <*><*><*> Too Short for a Packet Header (0 bytes) "
                "<*><*><*>\n\r");
}

TEST_F(Program, APacketLargerThanTheMemoryIsListedAndSoAreThoseAfterIt) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's shadow memory does not fit a bounded address space";
#endif
  // 4 GiB, all but its header a hole, in a program held to 1 GiB of address space.
  const std::string null_packet = header_bytes(basic_header()) + end_of_packet();
  write_file("a.pkt", null_packet);
  // Extends the file with zeros that take no disk space. The end of the packet still follows the
  // header directly, so the listing is that of a small packet, unless the program tries to hold
  // the whole file.
  ASSERT_EQ(truncate((dir_ + "/a.pkt").c_str(), off_t{4} << 30), 0);
  write_file("b.pkt", null_packet);
  auto r = run(dir_, std::nullopt, {"NO_COLOR=1", "LC_ALL=C"}, rlim_t{1} << 30);
  EXPECT_EQ(r.code, 0);
  const std::string listed =
      " From 1:2/3 To 1:4/5 (No Password)\n\rDated Jan 2, 1990 03:04:05 (2400 baud) Created by "
      "Fido\n\n\r--- NULL Packet\n\n\r";
  EXPECT_EQ(r.out, kBanner + "Reading Packet 'a.pkt'" + listed + "Reading Packet 'b.pkt'" + listed);
}

TEST_F(Program, KeysFromAPipeAndCtrlC) {
  std::string text;
  for (int i = 0; i < 14; ++i) text += "l\r";
  text.push_back('\0');
  write_file("a.pkt", header_bytes(basic_header()) + message(text) + message(std::string("\0", 1)) +
                          end_of_packet());
  struct Case {
    std::string keys;
    int code;
    std::string ends_with;
  };
  // The program waits three times: at the pause in the long first message, at its end, and at the
  // end of the second. Each wait uses one key, so "x\x03" passes the pause and stops at the first
  // end with 255, whereas "xyz\x03" never gets to its Ctrl-C and exits with 0. An empty pipe is
  // end of file at once, and the listing runs through.
  const Case cases[] = {
      {"\x03", 255, "l\n\r" + kPause}, {"x\x03", 255, "00" + kEnd}, {"xy\x03", 255, "00" + kEnd},
      {"xyz\x03", 0, "\n\n\r\n\n\r"},  {"", 0, "\n\n\r\n\n\r"},
  };
  for (const auto& c : cases) {
    auto r = run(dir_, c.keys);
    EXPECT_EQ(r.code, c.code) << c.keys.size();
    ASSERT_GE(r.out.size(), c.ends_with.size());
    EXPECT_EQ(r.out.substr(r.out.size() - c.ends_with.size()), c.ends_with) << c.keys.size();
  }
}

TEST_F(Program, EndOfFileInTheHeaderStringsEndsWithItsCode) {
  std::string packet =
      header_bytes(basic_header()) + message_bytes(basic_message(), "D", "T", "F", "S", "x");
  const std::string error = "\n\r > > > Error - Unexpected End-Of-File < < <\a\r\n";
  struct Case {
    size_t kept;  // bytes after the message header
    int code;
  };
  // The strings lie as D, 0, T, 0, F, 0, S, 0, so an odd count stops right before a closing zero:
  // 3 keeps D, 0, T and cuts the second string, code 22.
  for (auto c : {Case{1, 11}, Case{3, 22}, Case{5, 33}, Case{7, 44}}) {
    write_file("a.pkt", packet.substr(0, formats::kPacketHeaderSize + 14 + c.kept));
    write_file("b.pkt", header_bytes(basic_header()) + end_of_packet());
    auto r = run(dir_);
    EXPECT_EQ(r.code, c.code);
    ASSERT_GE(r.out.size(), error.size());
    EXPECT_EQ(r.out.substr(r.out.size() - error.size()), error) << c.code;
  }
}

TEST_F(Program, TextCutByTheEndOfTheFileGoesOnToTheNextFile) {
  // Neither a closing zero nor an end of packet. Unlike a cut in the header strings, this ends
  // only the one file, and the exit code stays 0.
  write_file("a.pkt", header_bytes(basic_header()) + message("cut here"));
  write_file("b.out", header_bytes(basic_header()) + end_of_packet());
  auto r = run(dir_);
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("cut here\n\r \xB2\xB1\xB0 Unexpect End-of-File (and Message) =-= Hit Any "
                       "Key \xB0\xB1\xB2 \a\n\n\r\n\n\rReading Packet 'b.out' "),
            std::string::npos);
}

TEST_F(Program, ColoursAndUtf8) {
  auto m = basic_message();
  m.cost = 7;
  write_file("a.pkt",
             header_bytes(basic_header()) + message(std::string("\x1b\0", 2), m) + end_of_packet());
  auto r = run(dir_, std::nullopt, {"LANG=en_US.UTF-8"});
  EXPECT_EQ(r.code, 0);
  // rfind from position 0 tests for a prefix. PC colours 15 on 1 give 97;44: 15 & 7 is 7, ANSI 7,
  // plus 90 for the bright bit; 1 is ANSI 4, plus 40.
  EXPECT_EQ(r.out.rfind("\x1b[0;37;40m\x1b[0;97;44mscanlet - ", 0), 0u) << "no clear into a pipe";
  EXPECT_NE(r.out.find("\x1b[0;93;40mReading Packet 'a.pkt' "), std::string::npos);
  EXPECT_NE(r.out.find("Cost 7\u00a2\n\r"), std::string::npos);
  // The escape byte shows as its glyph, a left arrow. Two colour sequences follow each other
  // because each change is written at once, even with no text between.
  EXPECT_NE(r.out.find("\x1b[0;96;40m\u2190\x1b[0;30;47m00\x1b[0;96;40m\x1b[0;95;40m\n\r   "
                       "       \u2593\u2592\u2591 End-of-Message"),
            std::string::npos);
  EXPECT_EQ(r.out.substr(r.out.size() - 4), "\x1b[0m");
}

TEST_F(Program, PacketNamesWithC1BytesAreShownAsCodePage437OnAUtf8Terminal) {
  // In code page 437, 0x9B is a cent sign and 0x85 an a with a grave accent; sent raw, 0x9B
  // followed by 2J would clear the screen. The literal is split since the 2 would join the hex
  // escape.
  write_file(
      "a\x9b"
      "2J\x85.pkt",
      header_bytes(basic_header()) + end_of_packet());
  auto r = run(dir_, std::nullopt, {"NO_COLOR=1", "LANG=en_US.UTF-8"});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("Reading Packet 'a\u00a22J\u00e0.pkt' "), std::string::npos) << r.out;
  for (char c : r.out) {
    const auto b = static_cast<uint8_t>(c);
    EXPECT_FALSE(b == 0x9B || b == 0x85) << "a raw C1 byte in the listing";
  }
}

// Packets from an independent packer, written with its clock stopped at a fixed time (a clock
// that only starts there moves on to the next second when the machine is slow).
TEST_F(Program, PacketsWrittenByCrashwrite) {
  if (access("/usr/bin/crashwrite", X_OK) != 0 || access("/usr/bin/faketime", X_OK) != 0)
    GTEST_SKIP() << "crashwrite or faketime missing";
  write_file("t.txt", "Hello there\nSecond line\n");
  std::string cd = "cd '" + dir_ + "' && faketime -f '2026-03-05 10:20:30' crashwrite DIR . ";
  ASSERT_EQ(std::system((cd + "FROMNAME 'Joe Sysop' FROMADDR 2:200/300.4 TONAME 'Ann Other' "
                              "TOADDR 1:100/50 SUBJECT 'Test subj' TEXT t.txt NOMSGID "
                              "PASSWORD s3cret >/dev/null")
                            .c_str()),
            0);
  ASSERT_EQ(std::system((cd + "FROMNAME 'Joe Sysop' FROMADDR 2:200/300 SUBJECT 'Echo news' "
                              "AREA TESTAREA ORIGIN 'My BBS' TEXT t.txt NOMSGID >/dev/null")
                            .c_str()),
            0);
  auto r = run(dir_);
  EXPECT_EQ(r.code, 0);
  const std::string dated =
      "\n\rDated Mar 5, 2026 10:20:30 (0 baud) Created by FTSC ID=fe v 01\n\n\r";
  const std::string netmail =
      "From 2:200/300 To 1:100/50 Password 's3cret  '" + dated +
      "Message from 200/300 to 100/50 - NO Cost\n\r*PRIVATE* \n\r"
      "SENT: 05 Mar 26  10:20:30\n\r TO : Ann Other\n\rFROM: Joe Sysop\n\rSUBJ: Test subj\n\r"
      "01FMPT 4\n\r01INTL 1:100/50 2:200/300\n\rHello there\n\rSecond line\n\r00" +
      kEnd + "\n\n\r\n\n\r";
  const std::string echomail_head =
      "From 2:200/300 To 1:0/0 (No Password)" + dated +
      "Message from 200/300 to 0/0 - NO Cost\n\r"
      "SENT: 05 Mar 26  10:20:30\n\r TO : All\n\rFROM: Joe Sysop\n\rSUBJ: Echo news\n\r"
      "AREA:TESTAREA\n\rHello there\n\rSecond line\n\r";
  const std::string echomail_tail = " * Origin: My BBS (2:200/300.0)\n\r00" + kEnd + "\n\n\r\n\n\r";
  auto first = r.out.find("Reading Packet '");
  auto second = r.out.find("Reading Packet '", first + 1);
  // Also covers a missing first packet: npos + 1 wraps to 0, so the second search starts over and
  // finds nothing either.
  ASSERT_NE(second, std::string::npos) << r.out;
  std::string one = r.out.substr(first, second - first);
  std::string two = r.out.substr(second);
  // crashwrite picks the file names, so the comparison starts after the name's closing quote.
  EXPECT_EQ(one.substr(one.find("' ") + 2), netmail);
  two = two.substr(two.find("' ") + 2);
  EXPECT_EQ(two.substr(0, echomail_head.size()), echomail_head);
  EXPECT_EQ(two.substr(two.size() - echomail_tail.size()), echomail_tail);
}

// Reads from the pseudo-terminal's master until `want` has come (or the child has gone).
bool read_until(int master, std::string& got, const std::string& want) {
  char buf[4096];
  // Searches everything gathered so far, as `want` may be split over two reads. `got` lives across
  // calls, so a text that has already come is found at once without reading.
  while (got.find(want) == std::string::npos) {
    pollfd p{master, POLLIN, 0};
    // 20 seconds for each wait, not for the whole call. The test keeps the slave open itself, so a
    // child that has gone shows up as this timeout.
    if (poll(&p, 1, 20000) <= 0) return false;
    ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) return false;
    got.append(buf, static_cast<size_t>(n));
  }
  return true;
}

TEST_F(Program, OnATerminalKeysAreRawAndTheModesComeBack) {
  write_file("a.pkt", header_bytes(basic_header()) + message(std::string("x\0", 2)) +
                          message(std::string("y\0", 2)) + end_of_packet());
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios before{};
  ASSERT_EQ(tcgetattr(slave, &before), 0);
  pid_t pid = fork();
  if (pid == 0) {
    close(master);
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, 0);
    dup2(slave, 1);
    close(slave);
    exec_program(dir_, {"NO_COLOR=1", "LC_ALL=C"});
  }
  std::string got;
  ASSERT_TRUE(read_until(master, got, "End-of-Message")) << got;
  termios during{};
  // The modes belong to the terminal, not to a descriptor, so the parent's slave shows what the
  // child has set.
  ASSERT_EQ(tcgetattr(slave, &during), 0);
  EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(got.rfind("\x1b[2J\x1b[H" + kBanner.substr(0, 7), 0), 0u) << "a terminal is cleared";
  // A cursor key is one key: the second message comes, and waits at its own end.
  ASSERT_EQ(write(master, "\x1b[A", 3), 3);
  // Waits for y00 rather than End-of-Message, which `got` already holds from the first message.
  ASSERT_TRUE(read_until(master, got, "y00")) << got;
  ASSERT_EQ(write(master, "\x03", 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status));
  // Were the cursor key three keys, its first two bytes would pass both messages and the program
  // would exit with 0. 255 also shows that Ctrl-C arrived as a byte, not as a signal.
  EXPECT_EQ(WEXITSTATUS(status), 255);
  termios after{};
  ASSERT_EQ(tcgetattr(slave, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  close(master);
  close(slave);
}

}  // namespace
}  // namespace scanlet
