#include "maildoor/bbsdata/drop_file.h"

#include <algorithm>
#include <array>
#include <optional>

#include "maildoor/core/fields.h"

namespace maildoor::bbsdata {

namespace {

// Reads lines as the C library's line read does in binary mode, keeping its end-of-file flag:
// a read that runs into the end of the file sets it, even when it returned a partial line.
class LineReader {
 public:
  explicit LineReader(std::span<const std::byte> bytes) : bytes_(bytes) {}
  bool at_end() const { return eof_; }
  // The next line, or nullopt when nothing was left to read.
  std::optional<std::string> next() {
    std::string line;
    while (line.size() < kLineChunk) {
      if (pos_ >= bytes_.size()) {
        eof_ = true;
        break;
      }
      char c = static_cast<char>(bytes_[pos_++]);
      line.push_back(c);
      if (c == '\n') break;
    }
    if (line.empty()) return std::nullopt;
    return line;
  }

 private:
  std::span<const std::byte> bytes_;
  size_t pos_ = 0;
  bool eof_ = false;
};

std::string_view cut_at_line_end(std::string_view s, size_t limit) {
  s = s.substr(0, std::min(s.size(), limit));
  size_t end = s.find_first_of("\r\n");
  return end == std::string_view::npos ? s : s.substr(0, end);
}

}  // namespace

std::string name_from_line(std::string_view line) {
  return std::string(cut_at_line_end(line, kNameLimit));
}

std::string full_name(std::string_view first, std::string_view last) {
  std::string name(first);
  if (!last.empty()) {
    name += ' ';
    name += last;
  }
  return name;
}

std::expected<DropFile, DropFileError> parse_drop_file(std::span<const std::byte> bytes) {
  LineReader reader(bytes);
  std::array<std::string, 13> lines;  // 1..12
  lines[1] = reader.next().value_or("");
  for (int n = 2; n <= 12; ++n) {
    if (reader.at_end()) return std::unexpected(DropFileError::TooShort);
    lines[n] = reader.next().value_or("");
  }

  DropFile d;
  d.bbs_name = std::string(cut_at_line_end(lines[1], kLineChunk));
  d.sysop_first = name_from_line(lines[2]);
  d.sysop_last = name_from_line(lines[3]);
  d.com_port = lines[4].size() > 3 ? decimal_value(std::string_view(lines[4]).substr(3)) : 0;
  d.speed = decimal_value(lines[5]);
  d.caller_first = name_from_line(lines[7]);
  d.caller_last = name_from_line(lines[8]);
  d.ansi = !lines[10].empty() && lines[10][0] == '1';
  std::string_view sec =
      std::string_view(lines[11]).substr(0, std::min(lines[11].size(), kNameLimit));
  d.security_text = std::string(sec.substr(0, sec.find('\n')));
  d.minutes_left = lines[12];
  return d;
}

}  // namespace maildoor::bbsdata
