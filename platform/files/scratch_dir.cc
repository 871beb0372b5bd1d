/*
 * Makes and deletes temporary directories, and opens, reads and dates files by host path. A
 * ScratchDir must outlive the use of paths built from it, since its destructor deletes the tree.
 * The file functions share no state with it and accept paths outside it too.
 */
#include "platform/files/scratch_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

namespace platform {

std::expected<ScratchDir, FileError> ScratchDir::create(std::string_view prefix) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern =
      std::string(tmp && *tmp ? tmp : "/tmp") + "/" + std::string(prefix) + "XXXXXX";
  // mkdtemp overwrites the six X's in place, so pattern then holds the real name.
  if (::mkdtemp(pattern.data()) == nullptr) return std::unexpected(FileError::Io);
  return ScratchDir(pattern);
}

ScratchDir::~ScratchDir() {
  // A moved-from object has an empty path and must delete nothing.
  if (path_.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::expected<std::vector<std::byte>, FileError> read_plain_file(const std::string& host_path,
                                                                 uint64_t max_bytes) {
  // O_NONBLOCK keeps the open from waiting for a writer on a FIFO, which the S_ISREG test then
  // rejects.
  int fd = ::open(host_path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::unexpected(errno == ELOOP ? FileError::Corrupt : FileError::NotFound);
  File file(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::unexpected(FileError::Io);
  if (!S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > max_bytes)
    return std::unexpected(FileError::Corrupt);
  std::vector<std::byte> out(static_cast<size_t>(st.st_size));
  auto got = file.read_at(0, out);
  if (!got) return std::unexpected(got.error());
  // A read of 60 bytes into a 100-byte buffer leaves 60, without trailing zeros.
  out.resize(*got);
  return out;
}

std::optional<int64_t> change_time(const std::string& host_path) {
  struct stat st {};
  if (::stat(host_path.c_str(), &st) != 0) return std::nullopt;
  return static_cast<int64_t>(st.st_ctime);
}

std::expected<File, FileError> create_new_file(const std::string& host_path) {
  // O_EXCL makes the existence test and the creation one atomic step.
  int fd = ::open(host_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(errno == EEXIST ? FileError::Corrupt : FileError::Io);
  return File(fd);
}

}  // namespace platform
