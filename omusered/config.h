// The BBS's configuration as the user editor reads it: the system kind, the BBS directories and
// the names and tags of message areas 1 to 200.
#pragma once

#include <array>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dosfiles.h"

namespace omusered {

inline constexpr int kAreaCount = 200;
inline constexpr size_t kNameSize = 30;
inline constexpr size_t kTagSize = 50;

// Names and tags indexed by area number; entry 0 is never an area. Texts are code page 437.
struct AreaTable {
  std::array<std::string, kAreaCount + 1> name;
  std::array<std::string, kAreaCount + 1> tag;
};

// Where the BBS keeps its files, as DOS directories ready for a file name ("\" when unknown).
struct BbsSystem {
  bool remote_access = false;
  std::string system_dir = "\\";
  std::string msgbase_dir = "\\";
};

struct EditorConfig {
  BbsSystem system;
  AreaTable areas;
};

// A configuration file that cannot be read: the text shown and the exit code.
struct ConfigFailure {
  int exit_code;
  std::string message;
};

// Reads CONFIG.RA (with MESSAGES.RA) or CONFIG.BBS, then AREAS.BBS, and completes names and tags.
// `ra` is the value of the RA environment variable, when set.
std::expected<EditorConfig, ConfigFailure> load_bbs_config(const platform::DosPaths& paths,
                                                           std::optional<std::string_view> ra);

// A BBS directory from its stored text: a backslash is added unless there is one already.
std::string bbs_directory(std::string_view stored);

// Takes the tag of each "N TAG ..." line with N from 1 to 200 (text already out of text mode).
void read_area_tags(std::string_view text, AreaTable& areas);

// Gives an area with only a name that name as its tag, and one with only a tag its first 30
// characters as its name.
void complete_areas(AreaTable& areas);

// The host path of a BBS file: the bare name in the current directory, else under `dir`.
std::optional<std::string> find_bbs_file(const platform::DosPaths& paths, std::string_view name,
                                         std::optional<std::string_view> dir);

}  // namespace omusered
