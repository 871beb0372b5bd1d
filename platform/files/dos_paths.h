// DOS files on Linux: drive letters, backslashes, case-insensitive names, text mode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class FileError { NotFound, Io, Corrupt };

// The DOS name of a failure, for local messages.
const char* describe(FileError e);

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

// An open file; closed on destruction. Whole-record positioned reads and writes.
class File {
 public:
  File() = default;
  explicit File(int fd) : fd_(fd) {}
  File(File&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  File& operator=(File&& o) noexcept;
  ~File();

  static std::expected<File, FileError> open_read(const std::string& host_path);
  static std::expected<File, FileError> open_update(const std::string& host_path);
  // Creates or truncates; a symbolic link of that name is replaced by the new file, never
  // written through.
  static std::expected<File, FileError> create(const std::string& host_path);
  // Opens for update, creating the file when absent; never truncates, never follows a link.
  static std::expected<File, FileError> open_or_create(const std::string& host_path);
  static std::expected<File, FileError> open_append(const std::string& host_path);

  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // Reads up to buf.size() bytes at `offset`; returns the count (short at end of file).
  std::expected<size_t, FileError> read_at(uint64_t offset, std::span<std::byte> buf);
  // Writes all of `data` at `offset`.
  std::expected<void, FileError> write_at(uint64_t offset, std::span<const std::byte> data);
  // Appends all of `data` at the end; on failure `os_error`, when given, takes the system's
  // error number.
  std::expected<void, FileError> append(std::span<const std::byte> data, int* os_error = nullptr);
  std::expected<uint64_t, FileError> size();
  void close();

  // Waits for an exclusive lock on the whole file, held until this File is closed. It is an
  // open-file lock, so closing another descriptor of the same file does not drop it.
  std::expected<void, FileError> lock_exclusive();
  // Takes the whole-file exclusive lock of lock_exclusive() without waiting: false when another
  // open file holds it. The kernel releases it when the file is closed, however the process ends.
  std::expected<bool, FileError> try_lock_exclusive();
  // Waits for an exclusive open-file lock on `length` bytes at `offset`, so that a record's
  // read-modify-write is not interleaved with another process doing the same; unlock_range ends it.
  std::expected<void, FileError> lock_range(uint64_t offset, uint64_t length);
  void unlock_range(uint64_t offset, uint64_t length);
  // Whether `host_path` still names this open file (not one that a rename put in its place).
  bool is_current(const std::string& host_path);
  // Flushes the file's data to the disk.
  std::expected<void, FileError> sync();
  // Cuts the file to `size` bytes (a record half written when a writer was killed).
  std::expected<void, FileError> truncate(uint64_t size);

 private:
  int fd_ = -1;
};

// Reads a whole file.
std::expected<std::vector<std::byte>, FileError> read_file(const std::string& host_path);
// Writes a whole file through a temporary name and a rename, so it is never half-written.
std::expected<void, FileError> write_file_atomic(const std::string& host_path,
                                                 std::span<const std::byte> data);

// Writes a whole new file through a temporary name, so it appears complete or not at all;
// an existing file of that name is left alone. True when this call created it.
std::expected<bool, FileError> write_file_if_absent(const std::string& host_path,
                                                    std::span<const std::byte> data);
// Renames `from` to `to` unless `to` exists; false (nothing changed) when it does.
std::expected<bool, FileError> rename_no_replace(const std::string& from, const std::string& to);
// Replaces `to` by `from` in one step, and flushes the directory so the change lasts.
std::expected<void, FileError> replace_file(const std::string& from, const std::string& to);

// A file name (or any text from outside) as the SysOp's screen and log may show it: control
// characters (C0, DEL and the C1 range, which a terminal would act upon) as "?".
std::string shown_name(std::string_view name);

// DOS text mode: CR LF becomes "\n" on reading; "\n" becomes CR LF on writing.
std::string from_text_mode(std::string_view raw);
std::string to_text_mode(std::string_view text);

// The sharing test: a lock taken and released on the first 500 bytes of the running program.
bool sharing_available();

}  // namespace platform
