// Writes the starting corpora: a few small valid inputs per target, made with the codecs.
//   make_seeds <corpus folder>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "formats/bbs_config.h"
#include "formats/door_user.h"
#include "formats/hudson.h"
#include "scanlet/test_packets.h"

using namespace std::string_literals;

namespace {

// Set once by main before the first put; each seed is written beneath it.
std::filesystem::path root;

// Makes the target's folder on demand and replaces a seed of the same name. Binary mode and the
// explicit length keep NUL, CR and LF bytes exactly as given.
void put(const std::string& target, const std::string& name, std::string_view bytes) {
  std::filesystem::create_directories(root / target);
  std::ofstream(root / target / name, std::ios::binary).write(bytes.data(), std::ssize(bytes));
}

// The length comes from the array type, not from a terminator, so zero bytes inside or at the end
// of a record are kept.
template <size_t N>
std::string str(const std::array<std::byte, N>& a) {
  return std::string(reinterpret_cast<const char*>(a.data()), N);
}

std::string drop_file(std::string_view first, std::string_view ansi) {
  return "Test BBS\r\nSam\r\nSysop\r\nCOM1\r\n2400 BAUD,N,8,1\r\n0\r\n" + std::string(first) +
         "\r\nCaller\r\nTown\r\n" + std::string(ansi) + "\r\n100\r\n45\r\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  root = argv[1];

  put("drop_file", "ansi", drop_file("Joe", "1"));
  put("drop_file", "plain_lf", "BBS\nA\nB\nCOM2\n9600\n0\nAnn\nLee\nX\n0\n20\n10\n");

  put("setup_file", "flags", "NoBuff\nShow Pids\nNew Only\nDEFER\nMKOMV\n");
  put("setup_file", "values",
      "BBSID MYBBS001\r\nPointNet 30027\r\nPoint 5\r\nNetMail 12\r\nLimit 500\r\n"
      "LockBaud 19200\r\nSysOpOut C:\\OUT\r\nInDir C:\\IN\\\r\nInclude NEWS.TXT\r\n");

  put("area_tags", "areas", "Test BBS\r\n1 NETMAIL\r\n2 FIDO.GENERAL !1:2/3\r\n200 LAST\r\n");

  formats::BbsArea area;
  area.name = "General";
  area.read_level = 10;
  // Two equal records back to back, so the reader has to step from one to the next.
  std::string areas = str(formats::encode(area)) + str(formats::encode(area));
  put("bbs_config", "bbs_config", str(formats::encode(formats::BbsConfig{})));
  put("bbs_config", "bbs_areas", areas);
  formats::RaConfig ra;
  formats::set_ra_address(ra, 0, {1, 2, 3});
  put("bbs_config", "ra_config", str(formats::encode(ra)));
  formats::RaMessageArea ra_area;
  ra_area.name = "NetMail";
  put("bbs_config", "ra_area", str(formats::encode(ra_area)));

  auto user = formats::new_door_user("Joe Caller");
  formats::set_default_area(user, 3, true);
  formats::set_defaults_marker(user);
  // The file is one user record between two sentinels, the first made with 0x00 and the last with
  // 0xFF.
  put("door_user", "file",
      str(formats::door_user_sentinel(std::byte{0})) + str(formats::encode(user)) +
          str(formats::door_user_sentinel(std::byte{0xFF})));

  formats::HudsonHeader h;
  h.number = 7;
  h.block_count = 1;
  h.board = 2;
  h.post_date = "01-02-93";
  h.post_time = "12:34";
  h.to_name = "Joe Caller";
  h.from_name = "Sam Sysop";
  h.subject = "Re: RE: hello";
  put("hudson", "header", str(formats::encode(h)));
  formats::HudsonTextBlock t;
  // A hex escape takes every hex digit that follows, so \x01 works here because M, P and S are not
  // hex digits; a word starting with A to F would need a split literal.
  std::string text = "Hello there.\r\x01MSGID: 1:2/3 abc\r\x01PID: X 1\r\x01SEEN-BY: 1/2\r" +
                     std::string(90, 'w') + "\x8D\n Bye\r";
  // The text is 152 bytes long; beyond 255 the cast would wrap and the length would no longer
  // match the bytes copied below.
  t.length = static_cast<uint8_t>(text.size());
  std::copy(text.begin(), text.end(), reinterpret_cast<char*>(t.text.data()));
  put("hudson", "text_block", str(formats::encode(t)));

  put("flsearch", "list",
      "C:\\FILES\\DOS\\ 10\tDOS_Utilities\r\n\r\nD:\\GIFS\n20\n  Pictures  \r\n");

  put("files_bbs", "catalogue",
      "PKZ110   EXE  Compression utility\r\n"
      "                   continued description\r\n"
      "README.TXT   Read me first\r\n"
      "AB CD    ZIP  Pictures\n");

  using namespace scanlet::testing;
  // The leading byte is the fuzz target's key count: 0 means the packet starts at the next byte.
  put("scanlet_packet", "one_message",
      std::string(1, '\0') + header_bytes(basic_header()) +
          message_bytes(basic_message(), "01 Jan 90  00:00:00", "Ann", "Bob", "Hi",
                        "Hello\r\x01MSGID: 1:2/3 1\rSEEN-BY: 2/3\r") +
          end_of_packet());
  // A count of 2 makes the two spaces key presses, and the packet starts after them.
  put("scanlet_packet", "two_with_keys",
      std::string(1, '\2') + "  " + header_bytes(basic_header()) +
          message_bytes(basic_message(), "01 Jan 90  00:00:00", "Ann", "Bob", "One", "A\r") +
          message_bytes(basic_message(), "02 Jan 90  00:00:00", "Bob", "Ann", "Two",
                        std::string(30, 'x') + "\r") +
          end_of_packet());

  // The s suffix keeps the leading NUL, which turns both options off; as a plain literal the
  // string would end there and the seed would be empty.
  put("keys", "xterm", "\x00\x1b[A\x1b[B\x1bOP\x1b[15~\x1b[H\x1b[3~abc\r"s);
  // 0x03 turns on both options. After the lone ESC, FF FF moves the clock by 255 * 4 = 1020.
  put("keys", "utf8_lf", "\x03\xc3\xa9\xe2\x96\x91\n\x1b\xff\xff\r\n"s);
  return 0;
}
