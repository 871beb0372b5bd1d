// The door's table of message areas, indexed by area number 1..200 (entry 0 is never an area),
// and the steps that fill its names and tags.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace maildoor::bbsdata {

inline constexpr int kAreaCount = 200;
inline constexpr size_t kAreaNameMax = 30;
inline constexpr size_t kAreaTagMax = 50;

struct AreaEntry {
  std::string name;  // up to 30 characters
  std::string tag;   // up to 50 characters
  uint8_t kind = 0;
  uint8_t aka = 0;  // address index, RemoteAccess systems only
  uint16_t read_level = 0;
  std::array<uint8_t, 4> read_flags{};
  bool default_selection = false;
  bool open_areas = false;
  bool open_areas_saved = false;
  uint16_t new_count = 0;

  // An area exists for the door when it has a name or a tag.
  bool exists() const { return !name.empty() || !tag.empty(); }
};

using AreaTable = std::array<AreaEntry, kAreaCount + 1>;

// Empties the names of areas 1..200 (start-up and the loader do this before filling them).
void clear_names(AreaTable& areas);
// Empties the tags of entries 0..200.
void clear_tags(AreaTable& areas);

// Sets tags from the text of AREAS.BBS (already in text mode): a line that begins with an area
// number 1..200, blank space and a word gives that area's tag, cut to 50 characters. Lines are
// taken 254 characters at a time, a longer line going on as the next. Any other line, and a line
// with a number but no word, changes nothing; a later line for an area replaces an earlier one.
// With CtrlZ::ends_text (how the user editor reads the file) the text ends at its first Ctrl-Z.
enum class CtrlZ { is_data, ends_text };
void apply_area_tags(AreaTable& areas, std::string_view text, CtrlZ ctrl_z = CtrlZ::is_data);

// How an area with a name and no tag is given one: the door's tag (blanks to underscores,
// letters upper-cased), or the name as it is (the user editor shows it so).
enum class TagFromName { door_tag, as_is };

// Gives every area with only a name a tag and every area with only a tag a name (its first 30
// characters).
void complete_names_and_tags(AreaTable& areas, TagFromName rule = TagFromName::door_tag);

}  // namespace maildoor::bbsdata
