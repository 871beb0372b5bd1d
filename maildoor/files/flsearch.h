// FLSEARCH.DVN, the SysOp's list of file areas for the new-uploads search: entries of three
// tokens (directory, lowest security level, area name) separated by any white space; the line
// structure does not matter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace maildoor::files {

inline constexpr std::string_view kAreaListFile = "FLSEARCH.DVN";
// The longest tokens the door takes: the directory plus "\" plus a 12-character name field
// must stay within a 79-character DOS file name.
inline constexpr size_t kMaxAreaDirectory = 66;
inline constexpr size_t kMaxAreaName = 79;

// One entry's three tokens as read.
struct AreaListEntry {
  std::string directory;
  std::string level;
  std::string name;
};

// A file area the search may visit.
struct FileArea {
  std::string directory;  // DOS path, its one trailing backslash dropped
  uint32_t level = 0;     // a level beyond 32 bits is held as the largest value
  std::string name;       // as shown: every "_" made a blank
};

enum class EntryProblem { level_not_number, directory_too_long, name_too_long };

// The complete entries of the list, in order; tokens left over at the end are no entry.
std::vector<AreaListEntry> read_area_list(std::string_view bytes);

// The area an entry names, or why the entry is passed over.
std::expected<FileArea, EntryProblem> to_file_area(const AreaListEntry& entry);

// The local warning for an entry that is passed over, with its line end.
std::string describe(EntryProblem problem, const AreaListEntry& entry);

}  // namespace maildoor::files
