// DOS paths on Linux: drive letters, backslashes, case-insensitive names, wildcard searches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A directory entry found by a DOS wildcard search.
struct DirEntry {
  std::string name;       // as on disk
  std::string host_path;  // full host path
  uint64_t size = 0;
  uint16_t dos_date = 0;  // (year-1980)<<9 | month<<5 | day, from the modification time
  uint16_t dos_time = 0;  // hour<<11 | minute<<5 | second/2
  std::time_t mtime = 0;
};

// Maps DOS paths to host paths. Drive letters come from MAILDOOR_DRIVES ("C=/srv/c,D=/x").
class DosPaths {
 public:
  DosPaths(std::map<char, std::string> drives, std::string cwd);
  // From the environment and the process's current directory.
  static DosPaths from_environment();
  static std::map<char, std::string> parse_drives(std::string_view drive_map);
  // The entries of a drive map that parse_drives ignores ("C:/srv/c" for "C=/srv/c").
  static std::vector<std::string> malformed_drives(std::string_view drive_map);

  // The host path as written ("\" to "/", drive mapped), or nullopt on an unmapped drive.
  std::optional<std::string> translate(std::string_view dos_path) const;
  // The host path of an existing file or directory, matching each component without regard
  // to ASCII case when the path as written is absent.
  std::optional<std::string> find(std::string_view dos_path) const;
  // The regular file find() names (links followed) with its size and times, or nullopt; a path
  // that names it as written costs one look-up.
  std::optional<DirEntry> find_file(std::string_view dos_path) const;
  // Where a new file of this DOS name goes: the directory found as by find(), the last
  // component spelt as given. nullopt when the directory does not exist.
  std::optional<std::string> for_create(std::string_view dos_path) const;
  // The files matched by a DOS pattern that may carry a path ("C:\\IN\\*.?XR"), its directory
  // found as by find(), as dos_search() lists them; none when the directory does not exist.
  std::vector<DirEntry> search(std::string_view dos_pattern) const;

  const std::string& cwd() const { return cwd_; }
  const std::map<char, std::string>& drives() const { return drives_; }

  // The drive map in the SysOp's terms, for diagnostics: "MAILDOOR_DRIVES=C=/srv/c" or
  // "MAILDOOR_DRIVES maps no drive".
  std::string drive_map_text() const;
  // Why a DOS path cannot be used, for diagnostics: its drive unmapped, or the host path tried
  // with the system's reason ("C:\RA\CONFIG.RA: /srv/c/RA/CONFIG.RA: No such file or
  // directory"); `update` asks for write access too. Empty when the path leads to a usable file.
  std::string explain(std::string_view dos_path, bool update = false) const;

 private:
  std::map<char, std::string> drives_;  // upper-case letter to host root
  std::string cwd_;
};

// True when `name` matches the DOS wildcard pattern ("*.PKT", "BAT?MAIL.*": "*" any run, "?" one
// character) without regard to case; "X.*" also takes a name "X" that has no extension, as DOS
// does.
bool dos_wildcard_match(std::string_view pattern, std::string_view name);
// Files (not directories) of host directory `dir` whose names match `pattern`, in byte order.
// Names DOS cannot have (a leading ".", a "*" or "?") are never listed: they are our own
// temporary files, and a name with wildcards would be expanded again by the tools it goes to.
std::vector<DirEntry> dos_search(const std::string& dir, std::string_view pattern);
void dos_date_time(std::time_t t, uint16_t& date, uint16_t& time);

// A file name (or any text from outside) as the SysOp's screen and log may show it: control
// characters (C0, DEL and the C1 range, which a terminal would act upon) as "?".
std::string shown_name(std::string_view name);

}  // namespace platform
