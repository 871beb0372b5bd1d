#include "maildoor/bbsdata/area_table.h"

#include <vector>

#include "maildoor/bbsdata/bbs_paths.h"

namespace maildoor::bbsdata {
namespace {

constexpr size_t kAreasLineMax = 254;

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The pieces in which a line-by-line read of at most `max` characters delivers `text`; each
// keeps its "\n" when the line ends within it.
std::vector<std::string_view> read_lines(std::string_view text, size_t max) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < text.size()) {
    size_t nl = text.find('\n', i);
    size_t end = nl == std::string_view::npos ? text.size() : nl + 1;
    if (end - i > max) end = i + max;
    out.push_back(text.substr(i, end - i));
    i = end;
  }
  return out;
}

void apply_tag_line(AreaTable& areas, std::string_view line) {
  size_t i = 0;
  while (i < line.size() && is_blank(line[i])) ++i;
  bool negative = false;
  if (i < line.size() && (line[i] == '-' || line[i] == '+')) negative = line[i++] == '-';
  size_t digits = i;
  long number = 0;
  while (i < line.size() && is_digit(line[i])) {
    if (number <= kAreaCount) number = number * 10 + (line[i] - '0');  // stays out of range
    ++i;
  }
  if (i == digits || negative || number < 1 || number > kAreaCount) return;
  // The number must be followed by blank space and a word: "5x" is not an area line.
  if (i >= line.size() || !is_blank(line[i])) return;
  while (i < line.size() && is_blank(line[i])) ++i;
  size_t start = i;
  while (i < line.size() && !is_blank(line[i])) ++i;
  if (i == start) return;
  areas[static_cast<size_t>(number)].tag =
      std::string(line.substr(start, std::min(i - start, kAreaTagMax)));
}

}  // namespace

void clear_names(AreaTable& areas) {
  for (size_t a = 1; a < areas.size(); ++a) areas[a].name.clear();
}

void clear_tags(AreaTable& areas) {
  for (auto& e : areas) e.tag.clear();
}

void apply_area_tags(AreaTable& areas, std::string_view text, CtrlZ ctrl_z) {
  if (ctrl_z == CtrlZ::ends_text) text = text.substr(0, text.find('\x1a'));
  for (std::string_view line : read_lines(text, kAreasLineMax)) apply_tag_line(areas, line);
}

void complete_names_and_tags(AreaTable& areas, TagFromName rule) {
  for (auto& e : areas) {
    if (e.tag.empty() && !e.name.empty()) {
      if (rule == TagFromName::as_is) {
        e.tag = e.name;
        continue;
      }
      e.tag = ascii_upper(e.name);
      for (char& c : e.tag)
        if (c == ' ') c = '_';
    } else if (e.name.empty() && !e.tag.empty()) {
      e.name = e.tag.substr(0, kAreaNameMax);
    }
  }
}

}  // namespace maildoor::bbsdata
