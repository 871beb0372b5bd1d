/*
 * Turns FidoNet packets into a coloured, paged listing on a Terminal. run_scanlet works through
 * the source's matches, starting one shared PacketReader on each stream and giving it to a fresh
 * PacketLister; list_packet does the same for bytes in memory. The lister peeks at a header,
 * decodes it and then skips it, so the reader's position carries progress through a packet. An
 * exit code comes back as an optional: a value stops the program, an empty one lets the next
 * packet follow. A failed read also comes back empty, so failed() must be asked before the reader
 * is started again.
 */
#include "scanlet/listing.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

#include "formats/packet.h"
#include "scanlet/packet_reader.h"
#include "scanlet/plain_run.h"
#include "scanlet/products.h"

namespace scanlet {
namespace {

using formats::PackedMessageHeader;
using formats::PacketHeader;

constexpr uint8_t kCtrlC = 3;

// Month names indexed by the month field plus 1.
constexpr std::array<std::string_view, 14> kMonths = {"?-1", "Jan", "Feb", "Mar", "Apr",
                                                      "May", "Jun", "Jul", "Aug", "Sep",
                                                      "Oct", "Nov", "Dec", "?13"};

// The index is the bit number in the attribute word: entry 0 is for mask 0x0001, entry 8 for
// 0x0100.
constexpr std::array<std::string_view, 16> kAttributes = {
    "*PRIVATE* ",    "*CRASH* ",     "*READ* ",      "*SENT* ",     "*FILE_ATTACH* ", "*FORWARD* ",
    "*ORPHAN* ",     "*KILL_SENT* ", "*LOCAL* ",     "*HOLD* ",     "*RESERVED* ",    "*FREQ* ",
    "*RCPT_REQ'D* ", "*RECEIPT* ",   "*AUDIT_REQ* ", "*UPDATE_REQ*"};

// Code page 437: B0-B2 shade blocks, F0 triple bar, 9B cent sign.
constexpr std::string_view kHexWarning =
    "\n\r \xB2\xB1\xB0 Warning - Hex 0x02 found - End-of-Message Probably Missing - Hit Any "
    "Key \xB0\xB1\xB2 ";
constexpr std::string_view kPausePrompt = " \xF0\xF0\xF0 Any Key to Continue \xF0\xF0\xF0 ";
constexpr std::string_view kEofInText =
    "\n\r \xB2\xB1\xB0 Unexpect End-of-File (and Message) =-= Hit Any Key \xB0\xB1\xB2 ";
constexpr std::string_view kEndOfMessage =
    "\n\r          \xB2\xB1\xB0 End-of-Message =-= Hit Any Key \xB0\xB1\xB2 ";
constexpr std::string_view kEofInString = "\n\r > > > Error - Unexpected End-Of-File < < <\a\r\n";

// Cuts the result at 255 bytes, and gives an empty string when formatting fails. vsnprintf returns
// the full length even when it cuts, hence the min.
[[gnu::format(printf, 1, 2)]] std::string fmt(const char* format, ...) {
  std::array<char, 256> buf{};
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(buf.data(), buf.size(), format, args);
  va_end(args);
  return std::string(buf.data(), n < 0 ? 0 : std::min<size_t>(n, buf.size() - 1));
}

// The number as %d gives it.
void append_number(std::string& out, int n) {
  // Room for the longest int, "-2147483648" with 11 characters, so to_chars cannot run out and its
  // error needs no check. It writes no NUL; r.ptr marks the end.
  char buf[16];
  const auto r = std::to_chars(buf, buf + sizeof buf, n);
  out.append(buf, r.ptr);
}

class PacketLister {
 public:
  PacketLister(Terminal& term, PacketReader& in) : t_(term), in_(in) {}

  // A read that fails ends the packet where it failed; the caller tells it by in_.failed().
  std::optional<int> run() {
    const auto head = in_.peek(formats::kPacketHeaderSize);
    auto header = formats::decode_packet_header(head);
    // A failed read leaves too few bytes just as a short file does, so failed() is asked first;
    // only a short file gets the message.
    if (!header) {
      if (in_.failed()) return std::nullopt;
      // Too short to hold a header: say so on this line and go on with the next file.
      t_.text(
          fmt(" <*><*><*> Too Short for a Packet Header (%zu bytes) <*><*><*>\n\r", head.size()));
      return std::nullopt;
    }
    in_.skip(formats::kPacketHeaderSize);
    show_header(*header);
    int count = 0;
    for (;;) {
      t_.colour(kLightGreen, kBlack);
      auto msg = formats::decode_packed_message_header(in_.peek(formats::kPackedMessageHeaderSize));
      // Asked before the test for the end: a read failure must not pass for a packet that simply
      // stops. Fewer bytes than a header and a type of 0 both end the packet quietly.
      if (in_.failed()) return std::nullopt;
      if (!msg || msg->type == 0) break;
      in_.skip(formats::kPackedMessageHeaderSize);
      show_message_header(*msg);
      t_.colour(kLightRed, kBlack);
      static constexpr std::pair<std::string_view, int> kStrings[] = {
          {"SENT: ", kExitEofInDate},
          {" TO : ", kExitEofInTo},
          {"FROM: ", kExitEofInFrom},
          {"SUBJ: ", kExitEofInSubject}};
      for (const auto& [label, code] : kStrings) {
        t_.text(label);
        if (!show_string()) {
          if (in_.failed()) return std::nullopt;
          t_.text(kEofInString);
          return code;
        }
      }
      // True when the text ran to the end of the file without its NUL. The message still counts,
      // so a packet cut in its first text is not called a NULL packet.
      bool file_ended = false;
      if (auto code = show_text(count == 0, msg->attributes != 0, file_ended)) return code;
      if (in_.failed()) return std::nullopt;
      ++count;
      if (file_ended) break;
    }
    t_.text(count == 0 ? "--- NULL Packet\n\n\r" : "\n\n\r");
    return std::nullopt;
  }

 private:
  void show_header(const PacketHeader& h) {
    // These two codes take zones and points from the extended fields and show a zone of 0 as it
    // is; other codes show zones 0 and 32 as 1.
    if (h.product_code == 12 || h.product_code == 63) {
      t_.text(fmt("From %d:%d/%d.%d To %d:%d/%d.%d", h.ext_orig_zone, h.orig_net, h.orig_node,
                  h.orig_point, h.ext_dest_zone, h.dest_net, h.dest_node, h.dest_point));
    } else {
      auto zone = [](int z) { return z == 0 || z == 32 ? 1 : z; };
      t_.text(fmt("From %d:%d/%d To %d:%d/%d", zone(h.orig_zone), h.orig_net, h.orig_node,
                  zone(h.dest_zone), h.dest_net, h.dest_node));
    }
    // All blanks or a leading NUL mean no password. Otherwise the text stops at the first NUL and
    // is padded to 8 columns, so "ab" gets six blanks before the quote.
    bool blank = true;
    for (uint8_t c : h.password) blank = blank && c == ' ';
    if (!blank && h.password[0] != 0) {
      std::string pw;
      for (uint8_t c : h.password) {
        if (c == 0) break;
        pw.push_back(static_cast<char>(c));
      }
      t_.text(" Password '");
      t_.glyphs(pw);
      t_.text(std::string(8 - pw.size(), ' ') + "'");
    } else {
      t_.text(" (No Password)");
    }
    int month = h.month + 1;
    std::string_view name = month >= 0 && month < static_cast<int>(kMonths.size())
                                ? kMonths[static_cast<size_t>(month)]
                                : std::string_view("???");
    t_.text(fmt("\n\rDated %.3s %d, %d %02d:%02d:%02d ", std::string(name).c_str(), h.day, h.year,
                h.hour, h.minute, h.second));
    // Code 35 keeps its version in the baud field, which product_text reads.
    t_.text(h.product_code == 35 ? std::string("(0 baud)") : fmt("(%d baud)", h.baud));
    t_.text(" Created by ");
    t_.text(product_text(h));
    t_.text("\n\n\r");
  }

  static std::string product_text(const PacketHeader& h) {
    if (h.product_code == 35) {
      static constexpr std::string_view kCompanions[] = {"Kormail", "KRM/Hopwell", "\"O-M-V\"",
                                                         "Kormail/DedaZire"};
      uint8_t rev = h.product_revision;
      std::string_view name = kCompanions[rev < 3 ? rev : 3];
      // With 207 in the field, revision 2 gives "2.07", while the others drop the last digit and
      // give "2.00"; 150 gives "1.50" and "1.05".
      int whole = h.baud / 100;
      int fraction = rev == 2 ? h.baud % 100 : h.baud % 100 / 10;
      return std::string(name) + fmt(" v %d.%02d", whole, fraction);
    }
    if (auto name = product_name(h.product_code)) {
      std::string s(*name);
      if (h.product_revision != 0) s += fmt(" v %d", h.product_revision);
      return s;
    }
    return fmt("FTSC ID=%02x v %02x", h.product_code, h.product_revision);
  }

  void show_message_header(const PackedMessageHeader& m) {
    std::string& s = line_text_;
    s.assign("Message from ");
    append_number(s, m.orig_net);
    s.push_back('/');
    append_number(s, m.orig_node);
    s.append(" to ");
    append_number(s, m.dest_net);
    s.push_back('/');
    append_number(s, m.dest_node);
    s.append(" - ");
    t_.text(s);
    if (m.cost == 0) {
      t_.text("NO Cost\n\r");
    } else {
      s.assign(m.orig_net == 30027 ? "Reply to " : "Cost ");
      append_number(s, m.cost);
      s.append(m.orig_net == 30027 ? "\n\r" : "\x9B\n\r");
      t_.text(s);
    }
    if (m.attributes != 0) {
      for (size_t bit = 0; bit < kAttributes.size(); ++bit)
        if (m.attributes & (1u << bit)) t_.text(kAttributes[bit]);
      t_.text("\n\r");
    }
  }

  // One NUL-terminated header string, shown as it is read; false when the file ends inside it.
  bool show_string() {
    // A string may run over several pieces of the reader's data. Each piece without a NUL is shown
    // and skipped whole before the next is asked for, and an empty piece means the end of the file
    // or a failed read.
    for (;;) {
      const std::string_view chars = as_chars(in_.some());
      if (chars.empty()) return false;
      const size_t nul = chars.find('\0');
      const std::string_view s = chars.substr(0, nul);
      // Bytes below 27 and above 127 are left out.
      if (std::all_of(s.begin(), s.end(), [](char c) { return shown_in_string(c); })) {
        t_.glyphs(s);
      } else {
        shown_.clear();
        std::copy_if(s.begin(), s.end(), std::back_inserter(shown_), shown_in_string);
        t_.glyphs(shown_);
      }
      if (nul == std::string_view::npos) {
        in_.skip(chars.size());
        continue;
      }
      in_.skip(nul + 1);
      t_.text("\n\r");
      return true;
    }
  }

  static bool shown_in_string(char c) {
    const auto b = static_cast<uint8_t>(c);
    return b >= 27 && b <= 127;
  }

  // The message text up to its NUL; an exit code when the SysOp ends the program.
  std::optional<int> show_text(bool first, bool has_attributes, bool& file_ended) {
    // The page starts partly used, and a flag line takes one more. A first message without flags
    // begins at 10, so its 14th line end brings line_ to 24 and the pause.
    line_ = (first ? 10 : 6) + (has_attributes ? 1 : 0);
    column_ = 0;
    t_.colour(kLightCyan, kBlack);
    for (;;) {
      const auto data = in_.some();
      if (data.empty()) {
        file_ended = true;
        if (in_.failed()) return std::nullopt;
        break;
      }
      auto b = std::to_integer<uint8_t>(data[0]);
      if (printable(b)) {
        // Printable bytes up to the end of the screen line (or of what has been read), shown
        // straight from the packet: plain ASCII as it is, the others each as its glyph.
        const size_t limit = std::min(data.size(), static_cast<size_t>(80 - column_));
        // column_ is at most 79 here, so limit is at least 1. The first byte is printable, so end
        // grows past 0, provided plain_run and is_plain agree on which bytes are plain; otherwise
        // the outer loop would not advance.
        size_t end = 0;
        while (end < limit) {
          const size_t plain = plain_run(data.subspan(end, limit - end));
          if (plain > 0) t_.plain_glyphs(as_chars(data.subspan(end, plain)));
          end += plain;
          size_t other = end;
          while (other < limit && printable(std::to_integer<uint8_t>(data[other])) &&
                 !is_plain(std::to_integer<uint8_t>(data[other])))
            ++other;
          if (other == end) break;
          t_.glyphs(as_chars(data.subspan(end, other - end)));
          end = other;
        }
        column_ += static_cast<int>(end);
        in_.skip(end);
      } else {
        in_.skip(1);
        // 0x8D ends a line like a carriage return, which is why printable() leaves it out. A line
        // feed gets no such treatment and is shown as hex 0a.
        if (b == 13 || b == 0x8D) {
          t_.text("\n\r");
          ++line_;
          column_ = 0;
        } else {
          t_.colour(kBlack, kLightGrey);
          static constexpr char kHex[] = "0123456789abcdef";
          const char hex[] = {kHex[b >> 4], kHex[b & 15]};
          t_.text(std::string_view(hex, 2));
          column_ += 2;
          if (b == 2) {
            t_.colour(kLightMagenta + kBlink, kBlack);
            t_.text(kHexWarning);
            t_.text("\a");
          }
          t_.colour(kLightCyan, kBlack);
        }
      }
      // A row filled to column 80 counts at once, and the carriage return after it counts again:
      // 80 characters and a CR take two lines.
      if (column_ > 79) {
        ++line_;
        column_ = 0;
      }
      if (line_ > 23) {
        line_ = 0;
        column_ = 0;
        if (!page_pause()) return kExitCtrlC;
      }
      // Tested last, so the NUL is shown as 00 and counted, and may even bring a page pause,
      // before the text ends.
      if (b == 0) break;
    }
    if (file_ended) {
      t_.colour(kLightRed + kBlink, kBlack);
      t_.text(kEofInText);
      t_.text("\a");
    } else {
      t_.colour(kLightMagenta, kBlack);
      t_.text(kEndOfMessage);
    }
    t_.colour(kLightCyan, kBlack);
    // An empty optional is not equal to kCtrlC, so a terminal that has no key to give goes on.
    if (t_.key() == kCtrlC) return kExitCtrlC;
    t_.text("\n\n\r");
    return std::nullopt;
  }

  static bool is_plain(uint8_t b) { return b >= 0x20 && b < 0x7F; }

  // From 27 to 254 without 0x8D, kept as a table built at compile time. This is wider than
  // shown_in_string, which stops at 127.
  static bool printable(uint8_t b) {
    static constexpr auto kPrintable = [] {
      std::array<bool, 256> t{};
      for (int c = 27; c <= 254; ++c) t[static_cast<size_t>(c)] = c != 0x8D;
      return t;
    }();
    return kPrintable[b];
  }

  // False when the SysOp pressed Ctrl-C.
  bool page_pause() {
    t_.text(std::string(15, ' '));
    t_.colour(kYellow, kRed);
    t_.text(kPausePrompt);
    t_.colour(kLightCyan, kBlack);
    if (t_.key() == kCtrlC) return false;
    t_.text("\n\n\r");
    return true;
  }

  Terminal& t_;
  PacketReader& in_;
  std::string shown_;  // a header string's shown bytes, reused
  int line_ = 0;
  int column_ = 0;
  std::string line_text_;  // reused for the formatted header lines
};

}  // namespace

std::optional<int> list_packet(Terminal& term, std::span<const std::byte> data) {
  MemoryPacket packet(data);
  PacketReader reader;
  reader.start(packet);
  return PacketLister(term, reader).run();
}

int run_scanlet(Terminal& term, PacketSource& source) {
  term.colour(kLightGrey, kBlack);
  term.clear();
  term.colour(kWhite, kBlue);
  term.text("scanlet - FidoNet<tm> Message Packet Disassembler - Version 1.50");
  term.text("\n\n\r");
  term.colour(kLightCyan, kBlack);
  PacketReader reader;
  // No name fits both patterns, so a file is listed once. The second takes c.out as well as a.hut.
  for (std::string_view pattern : {"*.pkt", "*.?ut"}) {
    for (const std::string& file : source.find(pattern)) {
      term.colour(kYellow, kBlack);
      term.text("Reading Packet '");
      term.name(file);
      term.text("' ");
      auto packet = source.open(file);
      if (!packet) {
        term.text(" <*><*><*> Unable to Open ");
        term.name(file);
        term.text(" <*><*><*>\n\r");
        continue;
      }
      reader.start(**packet);
      if (auto code = PacketLister(term, reader).run()) return *code;
      if (reader.failed()) {
        // The rest of a packet that cannot be read is not listed; the next packet is.
        term.colour(kYellow, kBlack);
        term.text("\n\r <*><*><*> Unable to Read the Rest of ");
        term.name(file);
        term.text(" <*><*><*>\n\n\r");
      }
    }
  }
  return kExitDone;
}

}  // namespace scanlet
