/*
 * Turns the text of an area list into file areas in two stages. The text is first split into
 * white-space-separated tokens grouped by threes as directory, level and name, with no check on
 * their content. Each entry is then converted on its own, so a bad one yields a problem that can
 * be put into words together with the entry and does not spoil its neighbours.
 */
#include "maildoor/files/flsearch.h"

#include <limits>

namespace maildoor::files {

namespace {

// The white space that separates tokens in the C library's sense.
bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

std::vector<AreaListEntry> read_area_list(std::string_view bytes) {
  std::vector<std::string> tokens;
  size_t i = 0;
  while (i < bytes.size()) {
    while (i < bytes.size() && is_space(bytes[i])) ++i;
    size_t start = i;
    while (i < bytes.size() && !is_space(bytes[i])) ++i;
    // Trailing white space ends here without adding an empty token.
    if (i == start) break;
    std::string_view token = bytes.substr(start, i - start);
    // A token is a C string: whatever follows a NUL in it is never seen.
    token = token.substr(0, token.find('\0'));
    // A token that starts with a NUL is stored empty but still counts, so later triples stay
    // aligned.
    tokens.emplace_back(token);
  }
  std::vector<AreaListEntry> entries;
  // One or two tokens left over at the end form no entry and are dropped.
  for (size_t t = 0; t + 3 <= tokens.size(); t += 3) {
    entries.push_back({tokens[t], tokens[t + 1], tokens[t + 2]});
  }
  return entries;
}

std::expected<FileArea, EntryProblem> to_file_area(const AreaListEntry& entry) {
  if (entry.level.empty()) return std::unexpected(EntryProblem::level_not_number);
  uint64_t level = 0;
  for (char c : entry.level) {
    if (c < '0' || c > '9') return std::unexpected(EntryProblem::level_not_number);
    level = level * 10 + static_cast<uint64_t>(c - '0');
    // Clamping after every digit keeps the 64-bit product from overflowing however long the number
    // is; "4294967296" gives 4294967295.
    if (level > std::numeric_limits<uint32_t>::max()) level = std::numeric_limits<uint32_t>::max();
  }
  // Measured before the trailing backslash is removed, so that character counts towards the limit.
  if (entry.directory.size() > kMaxAreaDirectory) {
    return std::unexpected(EntryProblem::directory_too_long);
  }
  if (entry.name.size() > kMaxAreaName) return std::unexpected(EntryProblem::name_too_long);

  FileArea area;
  area.directory = entry.directory;
  if (area.directory.ends_with('\\')) area.directory.pop_back();
  area.level = static_cast<uint32_t>(level);
  area.name = entry.name;
  // A name cannot hold blanks, which separate tokens, so "New_Files" stands for "New Files".
  for (char& c : area.name) {
    if (c == '_') c = ' ';
  }
  return area;
}

std::string describe(EntryProblem problem, const AreaListEntry& entry) {
  std::string where = std::string(kAreaListFile) + ": entry \"" + entry.directory + " " +
                      entry.level + " " + entry.name + "\" passed over: ";
  switch (problem) {
    case EntryProblem::level_not_number:
      return where + "the security level is not a number\r\n";
    case EntryProblem::directory_too_long:
      return where + "the directory is longer than 66 characters\r\n";
    case EntryProblem::name_too_long:
      return where + "the area name is longer than 79 characters\r\n";
  }
  return where + "\r\n";
}

}  // namespace maildoor::files
