// FILES.BBS, the catalogue of a file area, as the new-uploads search reads it: raw lines of at
// most 79 bytes each, every line keeping its own line end; a line names a file in its first 12
// characters and describes it from its 14th on, and a line that begins with a blank continues
// the description above.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files/dos_file.h"
#include "platform/files/dos_paths.h"

namespace maildoor::files {

inline constexpr std::string_view kCatalogueFile = "FILES.BBS";
inline constexpr size_t kCatalogueRead = 79;  // the most bytes one line read takes

// Reads a catalogue front to back, a line at a time, holding only a small buffer.
class CatalogueReader {
 public:
  explicit CatalogueReader(platform::File file) : file_(std::move(file)) {}
  // The next line with its "\n" when it has one; a longer line comes in pieces of 79 bytes.
  // nullopt at the end of the file or on a read error.
  std::optional<std::string> next();

 private:
  platform::File file_;
  uint64_t offset_ = 0;
  std::string buffer_;
  size_t pos_ = 0;
  bool ended_ = false;
};

// What a catalogue line says about a file.
struct CatalogueEntry {
  std::string name_field;   // the 12-character field after the 8+3 conversion, as listed
  std::string file_name;    // the name looked up in the area's directory
  std::string description;  // with a line end
};

// The name field of a line after the 8+3 conversion: "PKZ110   EXE" becomes "PKZ110.EXE".
std::string convert_name_field(std::string_view field);

// The file a line names, or nullopt for a continuation line, a line of 3 bytes or fewer, or a
// name field that cannot be the name of a file in the area.
std::optional<CatalogueEntry> parse_catalogue_line(std::string_view line);

// An ordinary file found in an area's directory.
struct CatalogueFile {
  uint64_t size = 0;
  uint16_t dos_date = 0;  // (year-1980)<<9 | month<<5 | day
};

// The ordinary file (no directory, nothing else) at this DOS path, names matched without
// regard to case; nullopt when there is none.
std::optional<CatalogueFile> look_up_file(const platform::DosPaths& paths,
                                          std::string_view dos_path);

// A file's listing line, "%-12.12s %6ld %2d-%02d-%02d %s" with the name field, the size, the
// month, day and two-digit year of the DOS date, and the description.
std::string listing_line(std::string_view name_field, uint64_t size, uint16_t dos_date,
                         std::string_view description);

}  // namespace maildoor::files
