#include "formats/qwk_packet.h"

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
  out.reserve(text.size() + 2);
  size_t line_start = 0;   // where the line being built begins in `out`
  bool after_end = false;  // the byte before was a CR or a soft line end
  auto end_line = [&] {
    if (line_start < out.size() && out[line_start] == '\x01')
      out.resize(line_start);
    else
      out.push_back(static_cast<char>(kQwkLineEnd));
    line_start = out.size();
  };
  for (const char c : text) {
    const bool was_after_end = after_end;
    after_end = false;
    switch (static_cast<unsigned char>(c)) {
      case 0x00:
        after_end = was_after_end;
        break;
      case 0x0D:
        end_line();
        after_end = true;
        break;
      case 0x8D:
        after_end = true;
        break;
      case 0x0A:
        if (!was_after_end) end_line();
        break;
      case kQwkLineEnd:
        out.push_back(kQwkLineEndStandIn);
        break;
      default:
        out.push_back(c);
    }
  }
  if (line_start < out.size()) end_line();
  return out;
}

}  // namespace formats
