// What the adapters share: DOS wildcards and paths, and running the real tools without a shell.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace adapters {

// True when `name` matches the DOS wildcard `pattern` (* any run, ? one character) without
// regard to ASCII case; "X.*" also takes a name "X" that has no extension, as DOS does.
bool wildcard_match(std::string_view pattern, std::string_view name);

// True when `a` and `b` are equal without regard to ASCII case.
bool same_word(std::string_view a, std::string_view b);

// Drive letters to host roots, from MAILDOOR_DRIVES ("C=/srv/bbs/c,D=/mnt/files").
using DriveMap = std::map<char, std::string>;
DriveMap parse_drives(std::string_view spec);
DriveMap drives_from_environment();

// The host path of a DOS path as written: "\" becomes "/", "X:" goes through `drives`, and a
// path from "\" without a drive starts at the mapped root holding `cwd` (or "/"). nullopt
// when the drive is not mapped.
std::optional<std::string> translate_path(std::string_view dos_path, const DriveMap& drives,
                                          const std::string& cwd);

// The host path of an existing file or directory, each component tried as written and then
// without regard to case; nullopt when there is none.
std::optional<std::string> find_existing(const std::string& host_path);

// Splits a host path into its directory ("" for none) and last component.
std::pair<std::string, std::string> split_last(const std::string& host_path);

// A file found by a pattern: the directory it was searched in ("" for the current one) and
// its name as on disk.
struct Found {
  std::string dir;
  std::string name;
};

// The regular files matched by one DOS pattern (which may carry a path), in byte order of
// their names; none when the directory does not exist.
std::vector<Found> expand_pattern(std::string_view dos_pattern, const DriveMap& drives,
                                  const std::string& cwd);

// The process's current directory.
std::string current_dir();

// Runs `program` (found through PATH) with `args`, in `dir` when it is not empty, with the
// caller's standard input, output and error, and waits. The exit code, 128 + signal when
// killed, or nullopt when it could not be started.
std::optional<int> run_program(const std::string& program, const std::vector<std::string>& args,
                               const std::string& dir = {});

}  // namespace adapters
