/*
 * Checks the listing by running whole packets through the two entry points and comparing the exact
 * text a FakeTerminal records. The single-packet cases build bytes with the test packet helpers
 * and pass them through list, which returns the exit code together with the terminal; the
 * directory cases give run_scanlet a fake source, holding either strings or factories of streams.
 * Expected output is pieced together from shared constants for the banner, packet header, strings
 * and prompts, so a change to those texts in the lister has to be made here too. Colour changes
 * and key reads show only in log, while out holds the bare text.
 */
#include "scanlet/listing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <optional>

#include "platform/files/dos_file.h"
#include "platform/files/dos_paths.h"
#include "scanlet/fake_terminal.h"
#include "scanlet/packet_reader.h"
#include "scanlet/test_packets.h"

namespace scanlet {
namespace {

using namespace scanlet::testing;
using formats::PackedMessageHeader;
using formats::PacketHeader;

const std::string kBanner =
    "scanlet - FidoNet<tm> Message Packet Disassembler - Version 1.50\n\n\r";
// The bytes are repeated here because the lister's own constants are local to its file. kPause
// starts with the 15 blanks that page_pause puts before the prompt.
const std::string kEnd = "\n\r          \xB2\xB1\xB0 End-of-Message =-= Hit Any Key \xB0\xB1\xB2 ";
const std::string kPause = std::string(15, ' ') + " \xF0\xF0\xF0 Any Key to Continue \xF0\xF0\xF0 ";
// What basic_header() shows as, with its closing blank line. ProductRules cuts the last three
// characters off to compare the header without that line.
const std::string kHead =
    "From 1:2/3 To 1:4/5 (No Password)\n\rDated Jan 2, 1990 03:04:05 "
    "(2400 baud) Created by Fido\n\n\r";

// Files by name; nullopt stands for a file that cannot be opened.
class FakeSource : public PacketSource {
 public:
  // The map gives names in byte order, capitals first, so the order of the listing is fixed.
  std::map<std::string, std::optional<std::string>> files;
  std::vector<std::string> find(std::string_view pattern) override {
    std::vector<std::string> names;
    for (const auto& [name, content] : files)
      if (platform::dos_wildcard_match(pattern, name)) names.push_back(name);
    return names;
  }
  std::expected<std::unique_ptr<PacketStream>, ReadError> open(const std::string& name) override {
    const auto& content = files.at(name);
    if (!content) return std::unexpected(ReadError::Io);
    return std::make_unique<MemoryPacket>(std::as_bytes(std::span(*content)));
  }
};

struct Listed {
  std::optional<int> code;
  FakeTerminal term;
};

// Without scripted keys each pause gets an empty answer and the listing goes on, so a test needs
// keys only to check what a key does.
Listed list(std::string_view packet, std::deque<uint8_t> keys = {}) {
  Listed r;
  r.term.keys = std::move(keys);
  r.code = list_packet(r.term, to_bytes(packet));
  return r;
}

// The text must bring its own NUL, since message_bytes adds none; several tests rely on that to
// cut a message short.
std::string one_message(std::string_view text, PackedMessageHeader m = basic_message()) {
  return header_bytes(basic_header()) +
         message_bytes(m, "01 Jan 90  00:00:00", "Ann", "Bob", "Hi", text) + end_of_packet();
}

// What the strings of one_message() show as. pauses_after also uses it to find where the text
// starts.
const std::string kStrings = "SENT: 01 Jan 90  00:00:00\n\r TO : Ann\n\rFROM: Bob\n\rSUBJ: Hi\n\r";

TEST(Run, EmptyDirectoryShowsOnlyTheBanner) {
  FakeTerminal term;
  FakeSource source;
  source.files["notes.txt"] = "x";
  EXPECT_EQ(run_scanlet(term, source), kExitDone);
  EXPECT_EQ(term.out, kBanner);
  EXPECT_EQ(term.log, "{7/0}{clear}{15/1}" + kBanner + "{11/0}");
}

// Covers the order and the recovery together: a.hut follows b.pkt although its name sorts first,
// because the patterns are taken one after the other. A file that cannot be opened and one too
// short both leave the exit code at kExitDone.
TEST(Run, ListsPktFilesThenOutFilesAndGoesOnAfterBadOnes) {
  FakeTerminal term;
  FakeSource source;
  std::string null_packet = header_bytes(basic_header()) + end_of_packet();
  source.files["b.pkt"] = null_packet;
  source.files["A.PKT"] = std::nullopt;
  source.files["c.out"] = "short";
  source.files["a.hut"] = null_packet;
  source.files["d.txt"] = null_packet;
  EXPECT_EQ(run_scanlet(term, source), kExitDone);
  EXPECT_EQ(term.out, kBanner +
                          "Reading Packet 'A.PKT'  <*><*><*> Unable to Open A.PKT <*><*><*>\n\r"
                          "Reading Packet 'b.pkt' " +
                          kHead +
                          "--- NULL Packet\n\n\r"
                          "Reading Packet 'a.hut' " +
                          kHead +
                          "--- NULL Packet\n\n\r"
                          "Reading Packet 'c.out'  <*><*><*> Too Short for a Packet Header "
                          "(5 bytes) <*><*><*>\n\r");
  EXPECT_EQ(term.keys_read, 0);
}

// A packet made as it is read: its header, one message whose subject is `subject` bytes of
// 'S' and whose text is `text` bytes of 'x', then the end. It fails the read that would go past
// `fail_at`. The largest read asked of it goes to `largest`, when given.
class GeneratedPacket : public PacketStream {
 public:
  GeneratedPacket(size_t subject, size_t text, size_t fail_at = SIZE_MAX, size_t* largest = nullptr)
      : largest_(largest),
        head_(header_bytes(basic_header()) + message_bytes(basic_message(), "d", "t", "f", "", "")),
        subject_(subject),
        text_(text),
        fail_at_(fail_at) {
    head_.pop_back();  // the subject goes where its empty text and NUL were
  }
  // One NUL ends the subject, one the text, and two more make the zero type that ends the packet.
  size_t size() const { return head_.size() + subject_ + 1 + text_ + 1 + 2; }
  // The bytes before fail_at_ are delivered first and the error comes with the next read, so a
  // test can say exactly how much is shown before the cut. At the end of the packet it returns 0
  // bytes.
  std::expected<size_t, ReadError> read(std::span<std::byte> buf) override {
    if (largest_) *largest_ = std::max(*largest_, buf.size());
    size_t n = 0;
    if (at_ >= fail_at_) return std::unexpected(ReadError::Io);
    for (; n < buf.size() && at_ < size() && at_ < fail_at_; ++n, ++at_)
      buf[n] = static_cast<std::byte>(byte_at(at_));
    return n;
  }

 private:
  // Maps a position to its byte without storing the packet. After the head, a subject of 2 and a
  // text of 1 give S S NUL x and then three NULs.
  char byte_at(size_t i) const {
    if (i < head_.size()) return head_[i];
    i -= head_.size();
    if (i < subject_) return 'S';
    if (i == subject_) return '\0';
    i -= subject_ + 1;
    return i < text_ ? 'x' : '\0';
  }
  size_t* largest_;
  std::string head_;
  size_t subject_, text_, fail_at_;
  size_t at_ = 0;
};

// Files by name, each opened as a fresh stream.
class StreamSource : public PacketSource {
 public:
  // A factory and not a stream, because reading uses a stream up.
  std::map<std::string, std::function<std::unique_ptr<PacketStream>()>> files;
  std::vector<std::string> find(std::string_view pattern) override {
    std::vector<std::string> names;
    for (const auto& [name, open] : files)
      if (platform::dos_wildcard_match(pattern, name)) names.push_back(name);
    return names;
  }
  std::expected<std::unique_ptr<PacketStream>, ReadError> open(const std::string& name) override {
    return files.at(name)();
  }
};

TEST(Run, APacketOfAnySizeIsReadInPiecesOfTheWindow) {
  FakeTerminal term;
  StreamSource source;
  size_t largest = 0;
  // Both lengths run a few bytes past a whole number of windows, so the subject and the text each
  // cross window edges and end inside one.
  const size_t subject = 3 * kPacketWindow + 5, text = 40 * kPacketWindow + 3;
  source.files["big.pkt"] = [&] {
    return std::make_unique<GeneratedPacket>(subject, text, SIZE_MAX, &largest);
  };
  EXPECT_EQ(run_scanlet(term, source), kExitDone);
  EXPECT_GT(largest, 0u);
  EXPECT_LE(largest, kPacketWindow);
  EXPECT_NE(term.out.find("SUBJ: " + std::string(subject, 'S') + "\n\r"), std::string::npos);
  // Counted and not compared as one string, because page prompts break up the text.
  EXPECT_EQ(std::count(term.out.begin(), term.out.end(), 'x'), text);
  EXPECT_TRUE(term.out.ends_with(kEnd + "\n\n\r\n\n\r")) << term.out.substr(term.out.size() - 200);
}

TEST(Run, APacketThatCannotBeReadToItsEndIsCutThereAndTheNextOneIsListed) {
  const std::string null_packet = header_bytes(basic_header()) + end_of_packet();
  const std::string fail_line = "\n\r <*><*><*> Unable to Read the Rest of a.pkt <*><*><*>\n\n\r";
  const std::string next = "Reading Packet 'b.pkt' " + kHead + "--- NULL Packet\n\n\r";
  struct Case {
    const char* where;
    size_t fail_at;
    std::string shown;  // what a.pkt shows before the failure line
  };
  const size_t head = header_bytes(basic_header()).size();
  // Positions count from the start of the packet. In the third case 14 bytes of message header and
  // 6 of "d", "t", "f" with their NULs come first, so 30 bytes past the packet header leaves 10 of
  // the subject.
  const Case cases[] = {
      {"in the packet header", 10, ""},
      {"in the message header", head + 3, kHead},
      {"in the subject", head + 30,
       kHead + "Message from 2/3 to 4/5 - NO Cost\n\rSENT: d\n\r TO : t\n\rFROM: f\n\rSUBJ: " +
           std::string(10, 'S')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    FakeTerminal term;
    StreamSource source;
    source.files["a.pkt"] = [&] { return std::make_unique<GeneratedPacket>(100, 100, c.fail_at); };
    source.files["b.pkt"] = [&] {
      return std::make_unique<MemoryPacket>(std::as_bytes(std::span(null_packet)));
    };
    // A failed read inside the subject does not end the program, where an end of file at the same
    // place would give kExitEofInSubject.
    EXPECT_EQ(run_scanlet(term, source), kExitDone);
    EXPECT_EQ(term.out, kBanner + "Reading Packet 'a.pkt' " + c.shown + fail_line + next);
  }
  // Cut inside the text: what was read is shown, then the failure, with no key asked for.
  FakeTerminal term;
  StreamSource source;
  source.files["a.pkt"] = [&] {
    // The 14 and 6 as above, 1 for the NUL of the empty subject, then 10 bytes of text.
    return std::make_unique<GeneratedPacket>(0, 100, head + 14 + 6 + 1 + 10);
  };
  source.files["b.pkt"] = [&] {
    return std::make_unique<MemoryPacket>(std::as_bytes(std::span(null_packet)));
  };
  EXPECT_EQ(run_scanlet(term, source), kExitDone);
  EXPECT_EQ(term.out, kBanner + "Reading Packet 'a.pkt' " + kHead +
                          "Message from 2/3 to 4/5 - NO Cost\n\r" +
                          "SENT: d\n\r TO : t\n\rFROM: f\n\rSUBJ: \n\r" + std::string(10, 'x') +
                          fail_line + next);
  EXPECT_EQ(term.keys_read, 0);
}

TEST(Header, NullPacketOfSixtyBytes) {
  std::string packet = header_bytes(basic_header()) + end_of_packet();
  // 58 bytes of packet header and the 2 zero bytes of the end marker.
  ASSERT_EQ(packet.size(), 60u);
  auto r = list(packet);
  EXPECT_EQ(r.code, std::nullopt);
  EXPECT_EQ(r.term.out, kHead + "--- NULL Packet\n\n\r");
  // list_packet sets no colour for the packet header, so the first change is the one made before
  // looking for a message.
  EXPECT_EQ(r.term.log, kHead + "{10/0}--- NULL Packet\n\n\r");
}

TEST(Header, ProductRules) {
  struct Case {
    const char* what;
    void (*change)(PacketHeader&);
    std::string shown;  // the header up to its closing "\n\n\r"
  };
  const Case cases[] = {
      {"password of blanks", [](PacketHeader& h) { h.password.fill(' '); },
       kHead.substr(0, kHead.size() - 3)},
      {"password led by NUL", [](PacketHeader& h) { h.password = {0, 'a', 'b', 'c', 0, 0, 0, 0}; },
       kHead.substr(0, kHead.size() - 3)},
      {"password set",
       [](PacketHeader& h) { h.password = {'S', 'E', 'C', 'R', 'E', 'T', 'X', 'Y'}; },
       "From 1:2/3 To 1:4/5 Password 'SECRETXY'\n\rDated Jan 2, 1990 03:04:05 (2400 baud) "
       "Created by Fido"},
      {"short password is padded",
       [](PacketHeader& h) { h.password = {'a', 'b', 0, 'z', 0, 0, 0, 0}; },
       "From 1:2/3 To 1:4/5 Password 'ab      '\n\rDated Jan 2, 1990 03:04:05 (2400 baud) "
       "Created by Fido"},
      {"code 12 takes zones and points from the extended header",
       [](PacketHeader& h) {
         h.product_code = 12;
         h.product_revision = 2;
         // Must not appear: code 12 shows the extended zone 2 instead. The extended 0 below stays
         // 0, where a plain zone of 0 would show as 1.
         h.orig_zone = 7;
         h.ext_orig_zone = 2;
         h.ext_dest_zone = 0;
         h.orig_point = 6;
         h.dest_point = 8;
       },
       "From 2:2/3.6 To 0:4/5.8 (No Password)\n\rDated Jan 2, 1990 03:04:05 (2400 baud) "
       "Created by FrontDoor v 2"},
      {"code 63 likewise",
       [](PacketHeader& h) {
         h.product_code = 63;
         h.ext_orig_zone = 3;
         h.ext_dest_zone = 4;
       },
       "From 3:2/3.0 To 4:4/5.0 (No Password)\n\rDated Jan 2, 1990 03:04:05 (2400 baud) "
       "Created by TosScan"},
      {"code 1 with zones 0 and 32",
       [](PacketHeader& h) {
         h.product_code = 1;
         h.orig_zone = 0;
         h.dest_zone = 32;
         h.ext_orig_zone = 9;
       },
       "From 1:2/3 To 1:4/5 (No Password)\n\rDated Jan 2, 1990 03:04:05 (2400 baud) "
       "Created by Rover"},
      {"other zones as they are",
       [](PacketHeader& h) {
         h.orig_zone = 2;
         h.dest_zone = 33;
         h.product_code = 58;
         h.product_revision = 255;
       },
       "From 2:2/3 To 33:4/5 (No Password)\n\rDated Jan 2, 1990 03:04:05 (2400 baud) "
       "Created by Welmat v 255"},
      {"code 59", [](PacketHeader& h) { h.product_code = 59; },
       "From 1:2/3 To 1:4/5 (No Password)\n\rDated Jan 2, 1990 03:04:05 (2400 baud) "
       "Created by FTSC ID=3b v 00"},
      {"code 62",
       [](PacketHeader& h) {
         h.product_code = 62;
         // Shown in hex as 1a, because codes without a name print both numbers in hex.
         h.product_revision = 0x1a;
       },
       "From 1:2/3 To 1:4/5 (No Password)\n\rDated Jan 2, 1990 03:04:05 (2400 baud) "
       "Created by FTSC ID=3e v 1a"},
      {"code 128", [](PacketHeader& h) { h.product_code = 128; },
       "From 1:2/3 To 1:4/5 (No Password)\n\rDated Jan 2, 1990 03:04:05 (2400 baud) "
       "Created by FTSC ID=80 v 00"},
      {"month -1, December and 12", [](PacketHeader& h) { h.month = -1; },
       "From 1:2/3 To 1:4/5 (No Password)\n\rDated ?-1 2, 1990 03:04:05 (2400 baud) "
       "Created by Fido"},
      {"December", [](PacketHeader& h) { h.month = 11; },
       "From 1:2/3 To 1:4/5 (No Password)\n\rDated Dec 2, 1990 03:04:05 (2400 baud) "
       "Created by Fido"},
      {"month 12", [](PacketHeader& h) { h.month = 12; },
       "From 1:2/3 To 1:4/5 (No Password)\n\rDated ?13 2, 1990 03:04:05 (2400 baud) "
       "Created by Fido"},
      {"month 13", [](PacketHeader& h) { h.month = 13; },
       "From 1:2/3 To 1:4/5 (No Password)\n\rDated ??? 2, 1990 03:04:05 (2400 baud) "
       "Created by Fido"},
      {"month -2", [](PacketHeader& h) { h.month = -2; },
       "From 1:2/3 To 1:4/5 (No Password)\n\rDated ??? 2, 1990 03:04:05 (2400 baud) "
       "Created by Fido"},
  };
  // The month cases test both edges of the name table: -1 and 12 are its first and last entries,
  // while -2 and 13 fall outside it.
  for (const auto& c : cases) {
    PacketHeader h = basic_header();
    c.change(h);
    auto r = list(header_bytes(h) + end_of_packet());
    EXPECT_EQ(r.term.out, c.shown + "\n\n\r--- NULL Packet\n\n\r") << c.what;
  }
}

TEST(Header, CompanionProgramsOfCode35) {
  struct Case {
    uint8_t revision;
    int16_t baud;
    std::string product;
  };
  // From 150, revision 2 keeps both digits and gives 1.50; the others divide 50 by 10 and print
  // the 5 as 05. With 99 the whole part is 0 and 99 / 10 leaves 9, so 0.09. Revision 200 shares
  // the name of 3.
  const Case cases[] = {
      {0, 150, "Kormail v 1.05"},
      {1, 150, "KRM/Hopwell v 1.05"},
      {2, 150, "\"O-M-V\" v 1.50"},
      {3, 150, "Kormail/DedaZire v 1.05"},
      {200, 150, "Kormail/DedaZire v 1.05"},
      {2, 207, "\"O-M-V\" v 2.07"},
      {0, 207, "Kormail v 2.00"},
      {0, 99, "Kormail v 0.09"},
  };
  for (const auto& c : cases) {
    PacketHeader h = basic_header();
    h.product_code = 35;
    h.product_revision = c.revision;
    h.baud = c.baud;
    auto r = list(header_bytes(h) + end_of_packet());
    EXPECT_EQ(r.term.out,
              "From 1:2/3 To 1:4/5 (No Password)\n\rDated Jan 2, 1990 03:04:05 "
              "(0 baud) Created by " +
                  c.product + "\n\n\r--- NULL Packet\n\n\r")
        << int(c.revision) << " " << c.baud;
  }
}

TEST(Message, CostLine) {
  struct Case {
    int16_t net;
    int16_t cost;
    std::string line;
  };
  // A cost of 0 is tested before the net, so net 30027 can still show "NO Cost". A negative cost
  // is not 0 and is shown with its sign.
  const Case cases[] = {
      {30027, 5, "Message from 30027/3 to 4/5 - Reply to 5\n\r"},
      {2, 5, "Message from 2/3 to 4/5 - Cost 5\x9B\n\r"},
      {2, -3, "Message from 2/3 to 4/5 - Cost -3\x9B\n\r"},
      {30027, 0, "Message from 30027/3 to 4/5 - NO Cost\n\r"},
  };
  for (const auto& c : cases) {
    auto m = basic_message();
    m.orig_net = c.net;
    m.cost = c.cost;
    auto r = list(one_message(std::string("\0", 1), m));
    EXPECT_EQ(r.term.out, kHead + c.line + kStrings + "00" + kEnd + "\n\n\r\n\n\r") << c.line;
  }
}

TEST(Message, AttributeNamesInBitOrder) {
  const char* names[] = {"*PRIVATE* ",     "*CRASH* ",   "*READ* ",      "*SENT* ",
                         "*FILE_ATTACH* ", "*FORWARD* ", "*ORPHAN* ",    "*KILL_SENT* ",
                         "*LOCAL* ",       "*HOLD* ",    "*RESERVED* ",  "*FREQ* ",
                         "*RCPT_REQ'D* ",  "*RECEIPT* ", "*AUDIT_REQ* ", "*UPDATE_REQ*"};
  std::string all;
  for (int bit = 0; bit < 16; ++bit) {
    auto m = basic_message();
    m.attributes = static_cast<uint16_t>(1u << bit);
    auto r = list(one_message(std::string("\0", 1), m));
    EXPECT_EQ(r.term.out, kHead + "Message from 2/3 to 4/5 - NO Cost\n\r" + names[bit] + "\n\r" +
                              kStrings + "00" + kEnd + "\n\n\r\n\n\r")
        << bit;
    all += names[bit];
  }
  auto m = basic_message();
  // With all flags set the names stand side by side, parted only by their own trailing blanks, so
  // the names gathered in the loop must match exactly.
  m.attributes = 0xFFFF;
  auto r = list(one_message(std::string("\0", 1), m));
  EXPECT_EQ(r.term.out, kHead + "Message from 2/3 to 4/5 - NO Cost\n\r" + all + "\n\r" + kStrings +
                            "00" + kEnd + "\n\n\r\n\n\r");
}

TEST(Message, StringsShowOnlyBytes27To127) {
  // Both edges are tried: 0x1a and 0x80 lie just outside the shown range and vanish, 0x1b and 0x7f
  // just inside and stay. The empty From string still gets its line end.
  std::string packet = header_bytes(basic_header()) +
                       message_bytes(basic_message(), "a\x1a\x1b\x7f\x80z", "\x01T\xff", "", "S",
                                     std::string("\0", 1)) +
                       end_of_packet();
  auto r = list(packet);
  EXPECT_EQ(r.term.out, kHead +
                            "Message from 2/3 to 4/5 - NO Cost\n\r"
                            "SENT: a\x1b\x7fz\n\r TO : T\n\rFROM: \n\rSUBJ: S\n\r00" +
                            kEnd + "\n\n\r\n\n\r");
}

TEST(Message, EndOfFileInsideEachStringEndsTheProgram) {
  std::string start =
      header_bytes(basic_header()) + message_bytes(basic_message(), "D", "T", "F", "S", "text");
  const std::string msg_header = "Message from 2/3 to 4/5 - NO Cost\n\r";
  const std::string error = "\n\r > > > Error - Unexpected End-Of-File < < <\a\r\n";
  struct Case {
    size_t cut;  // bytes kept after the 14-byte message header
    int code;
    std::string shown;
  };
  // The strings take two bytes each, letter and NUL. A cut of 1 keeps "D" without its NUL and is
  // still inside the date; a cut of 2 completes the date, so the file ends in the To string.
  const Case cases[] = {
      {0, kExitEofInDate, "SENT: "},
      {1, kExitEofInDate, "SENT: D"},
      {2, kExitEofInTo, "SENT: D\n\r TO : "},
      {4, kExitEofInFrom, "SENT: D\n\r TO : T\n\rFROM: "},
      {7, kExitEofInSubject, "SENT: D\n\r TO : T\n\rFROM: F\n\rSUBJ: S"},
  };
  for (const auto& c : cases) {
    auto r = list(start.substr(0, formats::kPacketHeaderSize + 14 + c.cut));
    EXPECT_EQ(r.code, c.code) << c.cut;
    EXPECT_EQ(r.term.out, kHead + msg_header + c.shown + error) << c.cut;
    EXPECT_EQ(r.term.keys_read, 0);
  }
}

TEST(Message, PacketEndingWhereAHeaderIsDueEndsQuietly) {
  std::string packet = header_bytes(basic_header()) +
                       message_bytes(basic_message(), "D", "T", "F", "S", std::string("x\0", 2));
  auto r = list(packet + "\x02\x00\x01");  // a message header cut short
  // Fewer bytes than a message header count as the end of the packet, with no error and no exit
  // code; a file that ends inside a string is what gives one.
  EXPECT_EQ(r.code, std::nullopt);
  EXPECT_EQ(r.term.out, kHead +
                            "Message from 2/3 to 4/5 - NO Cost\n\r"
                            "SENT: D\n\r TO : T\n\rFROM: F\n\rSUBJ: S\n\rx00" +
                            kEnd + "\n\n\r\n\n\r");
}

TEST(Text, BytesAndTheirColours) {
  // The literal is split after 0x8d because B is a hex digit and would be taken into the escape.
  auto r =
      list(one_message(std::string("A\x0a\x8d"
                                   "B\x0d\xff\x1b\xfe\x01\0",
                                   11)));
  EXPECT_EQ(r.term.out, kHead + "Message from 2/3 to 4/5 - NO Cost\n\r" + kStrings +
                            "A0a\n\rB\n\rff\x1b\xfe"
                            "0100" +
                            kEnd + "\n\n\r\n\n\r");
  // The log also shows the order of the colours: each hex byte is black on grey and the text
  // colour comes back after it, even for the closing NUL. The final {10/0} is set while looking
  // for the next message.
  std::string text_log = r.term.log.substr(r.term.log.find("SUBJ: Hi\n\r"));
  EXPECT_EQ(text_log,
            "SUBJ: Hi\n\r{11/0}A{0/7}0a{11/0}\n\rB\n\r{0/7}ff{11/0}\x1b\xfe{0/7}01"
            "{11/0}{0/7}00{11/0}{13/0}" +
                kEnd + "{11/0}{key}\n\n\r{10/0}\n\n\r");
}

TEST(Text, Hex02GetsTheWarningAndTheTextGoesOn) {
  auto r = list(one_message(std::string("a\x02"
                                        "b\0",
                                        4)),
                {'x'});
  const std::string warning =
      "\n\r \xB2\xB1\xB0 Warning - Hex 0x02 found - End-of-Message Probably Missing - Hit Any Key "
      "\xB0\xB1\xB2 \a";
  EXPECT_EQ(r.term.out, kHead + "Message from 2/3 to 4/5 - NO Cost\n\r" + kStrings + "a02" +
                            warning + "b00" + kEnd + "\n\n\r\n\n\r");
  // 141 is light magenta, 13, with the blink bit, 128.
  EXPECT_NE(r.term.log.find("{0/7}02{141/0}" + warning + "{11/0}b"), std::string::npos);
  EXPECT_EQ(r.term.keys_read, 1);  // only the end-of-message key
}

TEST(Text, CutByTheEndOfTheFile) {
  std::string packet = header_bytes(basic_header()) +
                       message_bytes(basic_message(), "D", "T", "F", "S", "unfinished");
  auto r = list(packet);
  const std::string notice =
      "\n\r \xB2\xB1\xB0 Unexpect End-of-File (and Message) =-= Hit Any Key \xB0\xB1\xB2 \a";
  // Unlike a cut inside a header string, a cut text sets no exit code; the notice waits for a key
  // and the listing ends normally.
  EXPECT_EQ(r.code, std::nullopt);
  EXPECT_EQ(r.term.out, kHead +
                            "Message from 2/3 to 4/5 - NO Cost\n\r"
                            "SENT: D\n\r TO : T\n\rFROM: F\n\rSUBJ: S\n\runfinished" +
                            notice + "\n\n\r\n\n\r");
  EXPECT_NE(r.term.log.find("unfinished{140/0}" + notice + "{11/0}{key}"), std::string::npos);
}

// Positions (counted in text lines ended by CR) after which page pauses come.
std::vector<int> pauses_after(const std::string& out) {
  std::vector<int> at;
  int lines = 0;
  // Needs a message built with the strings of one_message(). The letter test keeps out the line
  // ends within the blank rows after prompts, where a line feed comes before them.
  for (size_t i = out.find(kStrings) + kStrings.size(); i < out.size(); ++i) {
    // A text line ends in "\n\r" right after one of its letters.
    if (out.compare(i, 2, "\n\r") == 0 && std::isalpha(static_cast<unsigned char>(out[i - 1])))
      ++lines;
    if (out.compare(i, kPause.size(), kPause) == 0) at.push_back(lines);
  }
  return at;
}

TEST(Text, PagingCountsScreenLines) {
  struct Case {
    const char* what;
    size_t length;  // characters in each text line
    int lines;
    uint16_t attributes;
    std::vector<int> pauses;
  };
  const Case cases[] = {
      {"13 lines of 79 fit the first page", 79, 13, 0, {}},
      {"the 14th line of 79 fills it", 79, 14, 0, {14}},
      {"a flag line takes one more", 79, 13, 1, {13}},
      {"a line of 80 counts twice", 80, 7, 0, {7}},
      {"six of 80 leave one line", 80, 6, 0, {}},
      {"a line of 159 counts twice", 159, 7, 0, {7}},
      // 10 + 3 * 4 lines, then the fifth line fills the page at its 160th character.
      {"a line of 160 counts three times", 160, 5, 0, {4}},
      {"later pages hold 24 lines", 10, 40, 0, {14, 38}},
  };
  for (const auto& c : cases) {
    std::string text;
    for (int i = 0; i < c.lines; ++i) text += std::string(c.length, 'x') + "\r";
    text.push_back('\0');
    auto m = basic_message();
    m.attributes = c.attributes;
    auto r = list(one_message(text, m));
    EXPECT_EQ(pauses_after(r.term.out), c.pauses) << c.what;
    EXPECT_EQ(r.term.keys_read, static_cast<int>(c.pauses.size()) + 1) << c.what;
  }
}

TEST(Text, LaterMessagesStartTheirPageAtSix) {
  std::string text;
  // A later message starts at 6, so 18 lines bring the count to 24. The same text in a first
  // message would pause after 14.
  for (int i = 0; i < 18; ++i) text += "line\r";
  text.push_back('\0');
  std::string packet = header_bytes(basic_header()) +
                       message_bytes(basic_message(), "D", "T", "F", "S", std::string("\0", 1)) +
                       message_bytes(basic_message(), "D", "T", "F", "S", text) + end_of_packet();
  auto r = list(packet);
  std::string second = r.term.out.substr(r.term.out.rfind("SUBJ: S\n\r"));
  std::string expected = "SUBJ: S\n\r";
  for (int i = 0; i < 18; ++i) expected += "line\n\r";
  expected += kPause + "\n\n\r00" + kEnd + "\n\n\r\n\n\r";
  EXPECT_EQ(second, expected);
}

TEST(Text, AnyKeyAtAPageGoesOnWhereItStopped) {
  std::string text;
  for (int i = 0; i < 14; ++i) text += "l\r";
  text += "tail";
  text.push_back('\0');
  // Escape, the zero byte and Enter are ordinary keys here; a key of 0 is not the same as no key.
  // Two are scripted, one for the page and one for the end.
  for (uint8_t key : {uint8_t{'q'}, uint8_t{27}, uint8_t{0}, uint8_t{13}}) {
    auto r = list(one_message(text), {key, key});
    EXPECT_EQ(r.code, std::nullopt);
    EXPECT_NE(r.term.out.find("l\n\r" + kPause + "\n\n\rtail00" + kEnd + "\n\n\r\n\n\r"),
              std::string::npos)
        << int(key);
  }
}

TEST(Text, CtrlCAtAnyPauseEndsAtOnce) {
  std::string long_text;
  // Fills the first page exactly, so the pause comes before the tail.
  for (int i = 0; i < 14; ++i) long_text += "l\r";
  long_text += "never shown";
  long_text.push_back('\0');
  std::string cut =
      header_bytes(basic_header()) + message_bytes(basic_message(), "D", "T", "F", "S", "cut");
  const std::string after_page = "l\n\r" + kPause;
  const std::string after_end = "00" + kEnd;
  const std::string after_cut = "\xB0\xB1\xB2 \a";
  struct Case {
    std::string packet;
    std::string ends_with;
  };
  // One case for each prompt that waits for a key: the page prompt, the end-of-message prompt and
  // the end-of-file notice. The output must end with the prompt itself, without even the line
  // break that follows other keys.
  const Case cases[] = {{one_message(long_text), after_page},
                        {one_message(std::string("\0", 1)) + "more", after_end},
                        {cut, after_cut}};
  for (const auto& c : cases) {
    auto r = list(c.packet, {3});
    EXPECT_EQ(r.code, kExitCtrlC);
    // Stops before the subtraction below could wrap around on a short output.
    ASSERT_GE(r.term.out.size(), c.ends_with.size());
    EXPECT_EQ(r.term.out.substr(r.term.out.size() - c.ends_with.size()), c.ends_with);
  }
}

TEST(Text, NoKeysLeftMeansEveryPauseGoesOn) {
  std::string text;
  for (int i = 0; i < 40; ++i) text += "l\r";
  text.push_back('\0');
  auto r = list(one_message(text) + one_message(std::string("\0", 1)));
  EXPECT_EQ(r.code, std::nullopt);
  EXPECT_EQ(pauses_after(r.term.out).size(), 2u);
  EXPECT_EQ(r.term.out.substr(r.term.out.size() - 3), "\n\n\r");
}

}  // namespace
}  // namespace scanlet
