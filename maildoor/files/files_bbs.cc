#include "maildoor/files/files_bbs.h"

#include <array>
#include <cstdio>

namespace maildoor::files {

namespace {

constexpr size_t kChunk = 4096;
constexpr size_t kNameField = 12;
constexpr size_t kDescriptionStart = 13;  // the 14th character
constexpr size_t kLongLine = 61;          // longer lines are cut after their 60th character

bool is_line_end(char c) { return c == '\r' || c == '\n'; }

// A name the area's directory can hold: anything that would reach another directory, a
// wildcard or a control character names no catalogued file.
bool is_plain_name(std::string_view name) {
  if (name.empty() || name.front() == '.') return false;
  for (char c : name) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || c == '\\' || c == '/' || c == ':' || c == '*' || c == '?') return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> CatalogueReader::next() {
  std::string line;
  while (line.size() < kCatalogueRead) {
    if (pos_ == buffer_.size()) {
      if (ended_) break;
      buffer_.resize(kChunk);
      auto got = file_.read_at(offset_, std::as_writable_bytes(std::span(buffer_)));
      size_t n = got ? *got : 0;
      buffer_.resize(n);
      pos_ = 0;
      offset_ += n;
      if (n < kChunk) ended_ = true;
      if (n == 0) break;
    }
    char c = buffer_[pos_++];
    line.push_back(c);
    if (c == '\n') break;
  }
  if (line.empty()) return std::nullopt;
  return line;
}

std::string convert_name_field(std::string_view field) {
  std::string f(field);
  if (f.size() > 8 && f[8] == ' ' && f.find('.') == std::string::npos) {
    f[8] = '.';
    for (size_t i = 7; i >= 1; --i) {
      if (f[i] == ' ') f.erase(i, 1);
    }
  }
  return f;
}

std::optional<CatalogueEntry> parse_catalogue_line(std::string_view raw) {
  // The line is a C string: a NUL ends it.
  std::string line(raw.substr(0, raw.find('\0')));
  if (line.size() <= 3 || line.front() == ' ') return std::nullopt;

  // The line end is no part of a short line's name field.
  std::string_view head = std::string_view(line).substr(0, kNameField);
  size_t end = 0;
  while (end < head.size() && !is_line_end(head[end])) ++end;

  CatalogueEntry entry;
  entry.name_field = convert_name_field(head.substr(0, end));
  std::string_view name = entry.name_field;
  name = name.substr(0, name.find(' '));
  if (name.ends_with('.')) name.remove_suffix(1);  // "README." is README to DOS
  if (!is_plain_name(name)) return std::nullopt;
  entry.file_name = name;

  if (line.size() > kLongLine) {
    line.resize(kLongLine - 1);
    line.push_back('\n');
  }
  if (line.size() > kDescriptionStart) {
    entry.description = line.substr(kDescriptionStart);
  } else {
    // A line too short for a description still gives the listing its line end.
    size_t le = line.size();
    while (le > 0 && is_line_end(line[le - 1])) --le;
    entry.description = line.substr(le);
  }
  // The catalogue's last line may have no line end; the listing keeps one file to a line.
  if (!entry.description.ends_with('\n')) entry.description.push_back('\n');
  return entry;
}

std::optional<CatalogueFile> look_up_file(const platform::DosPaths& paths,
                                          std::string_view dos_path) {
  auto found = paths.find_file(dos_path);
  if (!found) return std::nullopt;
  CatalogueFile file;
  file.size = found->size;
  file.dos_date = found->dos_date;
  return file;
}

std::string listing_line(std::string_view name_field, uint64_t size, uint16_t dos_date,
                         std::string_view description) {
  std::string name(name_field.substr(0, kNameField));
  name.resize(kNameField, ' ');
  int day = dos_date & 0x1F;
  int month = (dos_date >> 5) & 0x0F;
  int year = 1980 + (dos_date >> 9);
  std::array<char, 64> fixed{};
  std::snprintf(fixed.data(), fixed.size(), " %6llu %2d-%02d-%02d ",
                static_cast<unsigned long long>(size), month, day, year % 100);
  return name + fixed.data() + std::string(description);
}

}  // namespace maildoor::files
