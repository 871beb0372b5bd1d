// A private scratch directory for unpacking what a caller sent, and the reading of a file in it
// that follows no link.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/dos_file.h"

namespace platform {

// A new directory only this user can enter (mode 0700) in the system's temporary directory,
// removed with what it holds when the object goes; links in it are removed, never followed.
class ScratchDir {
 public:
  static std::expected<ScratchDir, FileError> create(std::string_view prefix);
  ScratchDir(ScratchDir&& o) noexcept : path_(std::move(o.path_)) { o.path_.clear(); }
  ScratchDir& operator=(ScratchDir&&) = delete;
  ScratchDir(const ScratchDir&) = delete;
  ~ScratchDir();

  const std::string& path() const { return path_; }
  std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  explicit ScratchDir(std::string p) : path_(std::move(p)) {}
  std::string path_;
};

// The bytes of a regular file, opened without following a link; Corrupt when the path names a
// link, a directory or a device, or a file of more than `max_bytes`.
std::expected<std::vector<std::byte>, FileError> read_plain_file(const std::string& host_path,
                                                                 uint64_t max_bytes);

// When the file's inode last changed (written, renamed or its times set), in seconds; a file
// received by a transfer program gets the time it arrived, whatever modification time it was sent
// with. nullopt when there is no such file.
std::optional<int64_t> change_time(const std::string& host_path);

// Creates a new file for writing that did not exist (never through a link); its descriptor.
std::expected<File, FileError> create_new_file(const std::string& host_path);

}  // namespace platform
