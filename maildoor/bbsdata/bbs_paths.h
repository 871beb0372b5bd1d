// The BBS directories and the search the door makes for a BBS file among them.
#pragma once

#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/files/dos_paths.h"

namespace maildoor::bbsdata {

// A directory from a configuration text, ready for a file name: a backslash is appended unless
// the text ends with one, and an empty text gives "\", the root of the current drive.
std::string build_bbs_dir(std::string_view stored);

// `dir` and `name` joined with one backslash between them.
std::string dos_join(std::string_view dir, std::string_view name);

// The host path of the first of `places` (DOS paths, in order) that exists; nullopt when none
// does. The last place counts only when present, so a caller that opens it learns the same.
std::optional<std::string> find_first(const platform::DosPaths& paths,
                                      std::initializer_list<std::string> places);

// The bytes of a file as text, byte for byte.
std::string bytes_to_text(std::span<const std::byte> b);

// ASCII letters upper-cased; every other byte kept.
std::string ascii_upper(std::string_view s);

}  // namespace maildoor::bbsdata
