// DOS files on Linux: open files with positioned reads, writes and locks, whole-file
// operations that never leave a file half-written, and text mode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class FileError { NotFound, Io, Corrupt };

// The DOS name of a failure, for local messages.
const char* describe(FileError e);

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

// The host path of `name` in host directory `dir`.
std::string host_path_in(const std::string& dir, std::string_view name);

// DOS text mode: CR LF becomes "\n" on reading; "\n" becomes CR LF on writing.
std::string from_text_mode(std::string_view raw);
std::string to_text_mode(std::string_view text);

// The sharing test: a lock taken and released on the first 500 bytes of the running program.
bool sharing_available();

}  // namespace platform
