#include "formats/qwk_packet.h"

#include <bit>
#include <cstring>

#include "formats/bytes.h"
#include "formats/qwk.h"

namespace formats {
namespace {

constexpr std::string_view kCrLf = "\r\n";

void put_line(std::string& out, std::string_view text) {
  out.append(text.substr(0, text.find_first_of("\r\n")));
  out.append(kCrLf);
}

std::string_view c_text(std::string_view s) { return s.substr(0, s.find('\0')); }

void put_extended(std::string& out, std::string_view word, std::string_view value) {
  value = c_text(value);
  if (value.size() <= kQwkNameWidth) return;
  out.append(word).append(value);
  out.push_back(static_cast<char>(kQwkLineEnd));
}

}  // namespace

std::string control_dat_text(const QwkControl& c) {
  std::string out;
  put_line(out, c.bbs_name);
  put_line(out, c.place);
  put_line(out, c.phone);
  put_line(out, c.sysop + ", Sysop");
  put_line(out, "0," + c.bbsid);
  put_line(out, c.date + "," + c.time);
  put_line(out, c.caller);
  put_line(out, "");
  put_line(out, "0");
  put_line(out, std::to_string(c.messages));
  put_line(out, std::to_string(static_cast<long>(c.conferences.size()) - 1));
  for (const auto& conf : c.conferences) {
    put_line(out, std::to_string(conf.number));
    put_line(out, conf.name);
  }
  put_line(out, c.hello);
  put_line(out, c.news);
  put_line(out, c.goodbye);
  return out;
}

std::string door_id_text(const QwkDoorId& d) {
  std::string out;
  put_line(out, "DOOR = " + d.door);
  put_line(out, "VERSION = " + d.version);
  put_line(out, "SYSTEM = " + d.system);
  put_line(out, "CONTROLNAME = " + d.control_name);
  put_line(out, "MIXEDCASE = YES");
  return out;
}

std::string toreader_text(const std::vector<QwkConference>& conferences) {
  std::string out;
  for (const auto& c : conferences)
    if (c.subscribed) put_line(out, "AREA " + std::to_string(c.number) + " a");
  return out;
}

char qwk_status(bool is_private, bool read) {
  if (is_private) return read ? '*' : '+';
  return read ? '-' : ' ';
}

std::string qwk_extended_lines(std::string_view to, std::string_view from,
                               std::string_view subject) {
  std::string out;
  put_extended(out, "Subject: ", subject);
  put_extended(out, "To: ", to);
  put_extended(out, "From: ", from);
  return out;
}

std::string qwk_text(std::string_view text) {
  std::string out;
  append_qwk_text(out, text);
  return out;
}

namespace {

// The bytes the conversion does not copy as they are.
constexpr bool converted(char c) {
  switch (static_cast<unsigned char>(c)) {
    case 0x00:
    case 0x0A:
    case 0x0D:
    case 0x8D:
    case kQwkLineEnd:
      return true;
    default:
      return false;
  }
}

// The first byte from `k` on that the conversion does not copy as it is, or the text's end. Eight
// bytes are tested at a time: one test of a word finds the bytes below 0x0E and those from 0x80
// on, which hold all five; the few others found so are told apart one by one.
size_t plain_run_end(std::string_view t, size_t k) {
  if constexpr (std::endian::native == std::endian::little) {
    while (k + 8 <= t.size()) {
      uint64_t w;
      std::memcpy(&w, t.data() + k, sizeof w);
      const uint64_t found = bytes_below(w, 0x0E) | (w & kHighBits);
      if (found == 0) {
        k += 8;
        continue;
      }
      k += static_cast<size_t>(std::countr_zero(found)) / 8;
      if (converted(t[k])) return k;
      ++k;
    }
  }
  while (k < t.size() && !converted(t[k])) ++k;
  return k;
}

}  // namespace

void append_qwk_text(std::string& out, std::string_view text) {
  size_t line_start = out.size();  // where the line being built begins in `out`
  bool after_end = false;          // the byte before was a CR or a soft line end
  auto end_line = [&] {
    if (line_start < out.size() && out[line_start] == '\x01')
      out.resize(line_start);
    else
      out.push_back(static_cast<char>(kQwkLineEnd));
    line_start = out.size();
  };
  for (size_t i = 0; i < text.size();) {
    const size_t run = plain_run_end(text, i);
    if (run > i) {
      out.append(text.substr(i, run - i));
      after_end = false;
      i = run;
      continue;
    }
    switch (static_cast<unsigned char>(text[i])) {
      case 0x0D:
        end_line();
        after_end = true;
        break;
      case 0x8D:
        after_end = true;
        break;
      case 0x0A:
        if (!after_end) end_line();
        after_end = false;
        break;
      case kQwkLineEnd:
        out.push_back(kQwkLineEndStandIn);
        after_end = false;
        break;
      default:  // NUL: left out, and the line end before it still counts
        break;
    }
    ++i;
  }
  if (line_start < out.size()) end_line();
}

}  // namespace formats
