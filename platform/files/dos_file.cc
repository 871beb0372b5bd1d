/*
 * Wraps a POSIX descriptor in the move-only style of File, which closes it on destruction, and
 * builds whole-file operations on top. Reads and writes loop over short transfers and interrupted
 * calls, and system errors are reduced to the few FileError values. New content that must appear
 * whole is written to a temporary file in the target's directory, synced, and then given its real
 * name by rename or link. Locks are advisory, so they work between programs that all take them.
 * The text-mode functions convert line ends in memory and touch no file.
 */
#include "platform/files/dos_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace platform {

// Joins with exactly one added slash where needed: "/a" and "/a/" with "b" both give "/a/b". An
// empty side yields the other one alone.
std::string host_path_in(const std::string& dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  if (name.empty()) return dir;
  if (dir.back() == '/') return dir + std::string(name);
  return dir + "/" + std::string(name);
}

const char* describe(FileError e) {
  switch (e) {
    case FileError::NotFound:
      return "not found";
    case FileError::Io:
      return "I/O error";
    case FileError::Corrupt:
      return "damaged";
  }
  return "error";
}

namespace {

// ENOTDIR means that a part of the path is no directory, so the file cannot exist there.
FileError error_from_errno(int e) {
  return e == ENOENT || e == ENOTDIR ? FileError::NotFound : FileError::Io;
}

std::expected<File, FileError> open_with(const std::string& path, int flags) {
  // O_CLOEXEC keeps the descriptor out of programs started later. The mode counts only when the
  // flags include O_CREAT.
  int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
  if (fd < 0) return std::unexpected(error_from_errno(errno));
  return File(fd);
}

}  // namespace

File& File::operator=(File&& o) noexcept {
  if (this != &o) {
    // The old descriptor is closed before the new one is taken over; setting the source to -1
    // keeps its destructor from closing the same descriptor.
    close();
    fd_ = o.fd_;
    o.fd_ = -1;
  }
  return *this;
}

File::~File() { close(); }

void File::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::expected<File, FileError> File::open_read(const std::string& p) {
  return open_with(p, O_RDONLY);
}
std::expected<File, FileError> File::open_update(const std::string& p) {
  return open_with(p, O_RDWR);
}
std::expected<File, FileError> File::create(const std::string& p) {
  // Never through a symbolic link: a link planted under the name would have the door overwrite
  // its target, and a later rename would put the link itself in place. The link is replaced.
  auto f = open_with(p, O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW);
  // ELOOP is how O_NOFOLLOW reports a link as the last part of the path.
  if (f || errno != ELOOP) return f;
  // unlink removes the link, not its target. ENOENT is fine: someone else removed it first.
  if (::unlink(p.c_str()) != 0 && errno != ENOENT) return std::unexpected(FileError::Io);
  // O_EXCL makes this fail if anything has taken the name since the unlink.
  return open_with(p, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW);
}
std::expected<File, FileError> File::open_or_create(const std::string& p) {
  // There is no O_TRUNC, so existing content stays. A symbolic link under the name gives Io.
  return open_with(p, O_RDWR | O_CREAT | O_NOFOLLOW);
}
std::expected<File, FileError> File::open_append(const std::string& p) {
  // O_APPEND moves each write to the current end of the file. On Linux that holds for pwrite too,
  // so write_at would ignore its offset on such a file.
  return open_with(p, O_WRONLY | O_CREAT | O_APPEND);
}

// A count below the buffer's size means the end of the file was reached, not an error; callers
// must compare it. pread leaves the file position alone.
std::expected<size_t, FileError> File::read_at(uint64_t offset, std::span<std::byte> buf) {
  size_t done = 0;
  while (done < buf.size()) {
    ssize_t n =
        ::pread(fd_, buf.data() + done, buf.size() - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(FileError::Io);
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

std::expected<void, FileError> File::write_at(uint64_t offset, std::span<const std::byte> data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n =
        ::pwrite(fd_, data.data() + done, data.size() - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(FileError::Io);
    }
    done += static_cast<size_t>(n);
  }
  return {};
}

// Writes at the descriptor's own position, which is the end after open_append and the start in a
// fresh temporary file. A failure may leave part of the data written; os_error is set only then.
std::expected<void, FileError> File::append(std::span<const std::byte> data, int* os_error) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd_, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (os_error) *os_error = errno;
      return std::unexpected(FileError::Io);
    }
    done += static_cast<size_t>(n);
  }
  return {};
}

std::expected<uint64_t, FileError> File::size() {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return std::unexpected(FileError::Io);
  return static_cast<uint64_t>(st.st_size);
}

// Waits until the lock is free. Length 0 reaches to the end of the file however far it grows. An
// F_OFD lock belongs to this opening of the file, so two File objects in one process exclude each
// other as well. A write lock needs a descriptor open for writing.
std::expected<void, FileError> File::lock_exclusive() {
  struct flock lk {};
  lk.l_type = F_WRLCK;
  lk.l_whence = SEEK_SET;
  lk.l_start = 0;
  lk.l_len = 0;
  while (::fcntl(fd_, F_OFD_SETLKW, &lk) != 0) {
    if (errno != EINTR) return std::unexpected(FileError::Io);
  }
  return {};
}

std::expected<bool, FileError> File::try_lock_exclusive() {
  struct flock lk {};
  lk.l_type = F_WRLCK;
  lk.l_whence = SEEK_SET;
  while (::fcntl(fd_, F_OFD_SETLK, &lk) != 0) {
    // Another holder is an ordinary answer, false, and not an error.
    if (errno == EAGAIN || errno == EACCES) return false;
    if (errno != EINTR) return std::unexpected(FileError::Io);
  }
  return true;
}

std::expected<void, FileError> File::lock_range(uint64_t offset, uint64_t length) {
  struct flock lk {};
  lk.l_type = F_WRLCK;
  lk.l_whence = SEEK_SET;
  lk.l_start = static_cast<off_t>(offset);
  lk.l_len = static_cast<off_t>(length);
  while (::fcntl(fd_, F_OFD_SETLKW, &lk) != 0) {
    if (errno != EINTR) return std::unexpected(FileError::Io);
  }
  return {};
}

// Give the range that was locked: a smaller one leaves the rest held.
void File::unlock_range(uint64_t offset, uint64_t length) {
  struct flock lk {};
  lk.l_type = F_UNLCK;
  lk.l_whence = SEEK_SET;
  lk.l_start = static_cast<off_t>(offset);
  lk.l_len = static_cast<off_t>(length);
  (void)::fcntl(fd_, F_OFD_SETLK, &lk);
}

// Device and inode together identify a file. The answer is false when the name is gone or now
// leads to another file, as after a rename over it; a lock held here then no longer covers what
// others open by that name.
bool File::is_current(const std::string& host_path) {
  struct stat mine {
  }, named{};
  if (::fstat(fd_, &mine) != 0 || ::stat(host_path.c_str(), &named) != 0) return false;
  return mine.st_dev == named.st_dev && mine.st_ino == named.st_ino;
}

std::expected<void, FileError> File::truncate(uint64_t size) {
  while (::ftruncate(fd_, static_cast<off_t>(size)) != 0) {
    if (errno != EINTR) return std::unexpected(FileError::Io);
  }
  return {};
}

std::expected<bool, FileError> rename_no_replace(const std::string& from, const std::string& to) {
  // The kernel checks and renames in one step, so no other process can create the target in
  // between. On false, the source keeps its name.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno == EEXIST) return false;
  return std::unexpected(errno == ENOENT ? FileError::NotFound : FileError::Io);
}

std::expected<void, FileError> File::sync() {
  if (::fsync(fd_) != 0) return std::unexpected(FileError::Io);
  return {};
}

std::expected<std::vector<std::byte>, FileError> read_file(const std::string& host_path) {
  auto f = File::open_read(host_path);
  if (!f) return std::unexpected(f.error());
  auto size = f->size();
  if (!size) return std::unexpected(size.error());
  std::vector<std::byte> data(*size);
  auto n = f->read_at(0, data);
  if (!n) return std::unexpected(n.error());
  // The file may have shrunk after its size was taken; the unread tail is cut off.
  data.resize(*n);
  return data;
}

std::expected<void, FileError> write_file_atomic(const std::string& host_path,
                                                 std::span<const std::byte> data) {
  auto slash = host_path.rfind('/');
  // The root keeps its slash: "/a" gives "/" and "a", while a bare "a" gives ".".
  std::string dir = slash == std::string::npos ? "." : host_path.substr(0, slash == 0 ? 1 : slash);
  std::string base = slash == std::string::npos ? host_path : host_path.substr(slash + 1);
  // The temporary file sits beside the target because rename cannot cross file systems.
  std::string tmpl = host_path_in(dir, "." + base + ".XXXXXX");
  // mkstemp writes the chosen name into tmpl and creates the file with mode 0600, hence the fchmod
  // to 0644 below.
  int fd = ::mkstemp(tmpl.data());
  if (fd < 0) return std::unexpected(error_from_errno(errno));
  File f(fd);
  auto w = f.append(data);
  // The data must be on disk before the rename, or a crash could leave the real name on incomplete
  // content.
  if (!w || ::fsync(fd) != 0) {
    f.close();
    ::unlink(tmpl.c_str());
    return std::unexpected(FileError::Io);
  }
  ::fchmod(fd, 0644);
  f.close();
  if (::rename(tmpl.c_str(), host_path.c_str()) != 0) {
    ::unlink(tmpl.c_str());
    return std::unexpected(FileError::Io);
  }
  return {};
}

namespace {

std::string directory_of(const std::string& host_path) {
  auto slash = host_path.rfind('/');
  return slash == std::string::npos ? "." : host_path.substr(0, slash == 0 ? 1 : slash);
}

// Makes a new or changed name in the directory durable. This is best effort: a directory that
// cannot be opened is passed over.
void sync_directory(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

std::expected<bool, FileError> write_file_if_absent(const std::string& host_path,
                                                    std::span<const std::byte> data) {
  std::string dir = directory_of(host_path);
  std::string tmpl = host_path_in(dir, ".new.XXXXXX");
  int fd = ::mkstemp(tmpl.data());
  if (fd < 0) return std::unexpected(error_from_errno(errno));
  File f(fd);
  auto w = f.append(data);
  // The steps run in this order and stop at the first failure, so an incomplete file is never
  // linked.
  bool ok = w && ::fsync(fd) == 0 && ::fchmod(fd, 0644) == 0;
  f.close();
  bool created = false;
  // The link gives the finished file a second name, so dropping the temporary one afterwards
  // leaves it in place. EEXIST keeps ok true and created false: the file was already there.
  if (ok) {
    // link() never replaces: of two nodes creating the file at once, one wins whole.
    if (::link(tmpl.c_str(), host_path.c_str()) == 0)
      created = true;
    else if (errno != EEXIST)
      ok = false;
  }
  ::unlink(tmpl.c_str());
  if (!ok) return std::unexpected(FileError::Io);
  if (created) sync_directory(dir);
  return created;
}

// Both names must be on one file system, otherwise the rename fails with Io.
std::expected<void, FileError> replace_file(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(error_from_errno(errno));
  sync_directory(directory_of(to));
  return {};
}

std::string from_text_mode(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    // Only the CR directly before an LF is dropped: CR CR LF becomes CR LF, and a lone CR stays.
    if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
    out.push_back(raw[i]);
  }
  return out;
}

std::string to_text_mode(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (size_t at = 0; at < text.size();) {
    // Without another LF, find gives npos and min turns it into the text's end; at then passes the
    // size and the loop stops. A CR already before an LF is kept, so CR LF becomes CR CR LF, which
    // from_text_mode turns back.
    const size_t lf = std::min(text.find('\n', at), text.size());
    out.append(text.data() + at, lf - at);
    if (lf < text.size()) out.append("\r\n");
    at = lf + 1;
  }
  return out;
}

bool sharing_available() {
  int fd = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct flock lk {};
  // A read lock, because the program's own file is open for reading only.
  lk.l_type = F_RDLCK;
  lk.l_whence = SEEK_SET;
  lk.l_start = 0;
  lk.l_len = 500;
  bool ok = ::fcntl(fd, F_SETLK, &lk) == 0;
  if (ok) {
    lk.l_type = F_UNLCK;
    // Releasing must succeed as well for the answer to be true.
    ok = ::fcntl(fd, F_SETLK, &lk) == 0;
  }
  ::close(fd);
  return ok;
}

}  // namespace platform
