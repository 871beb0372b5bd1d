#include "platform/files/dos_paths.h"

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

#include "platform/files/dos_file.h"

namespace platform {
namespace {

char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
  return true;
}

bool exists(const std::string& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0;
}

bool is_directory(const std::string& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The pieces of `s` between the `sep`s, empty ones left out.
std::vector<std::string_view> pieces(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < s.size()) {
    size_t j = s.find(sep, i);
    if (j == std::string_view::npos) j = s.size();
    if (j > i) out.push_back(s.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

std::vector<std::string> split_components(std::string_view p) {
  const std::vector<std::string_view> parts = pieces(p, '/');
  return {parts.begin(), parts.end()};
}

// Calls take(name) for each entry of directory `dir` (the current one when empty); false when it
// cannot be opened as a directory or a read of it fails, so that no caller takes a listing cut
// short for a whole one. The entries are read in large blocks straight from the directory's
// descriptor: a listing costs its open, its reads and its close, nothing more.
template <class Take>
bool for_each_entry(const std::string& dir, Take take) {
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  struct ClosedAtEnd {
    int fd;
    ~ClosedAtEnd() { ::close(fd); }
  } closing{fd};
  // On the heap, as the C library's own listing keeps it: a block this size on the stack would
  // have every page of it touched by the stack guard, however little is read.
  constexpr size_t kBlock = 32 * 1024;
  const auto block = std::make_unique_for_overwrite<char[]>(kBlock);
  for (;;) {
    const ssize_t n = ::getdents64(fd, block.get(), kBlock);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    // Each record: inode (8 bytes), offset (8), record length (2), type (1), NUL-ended name.
    const auto held = static_cast<size_t>(n);
    for (size_t at = 0; at < held;) {
      uint16_t length = 0;
      std::memcpy(&length, block.get() + at + offsetof(struct dirent64, d_reclen), sizeof length);
      constexpr size_t kName = offsetof(struct dirent64, d_name);
      if (length <= kName || length > held - at) return false;
      const char* name = block.get() + at + kName;
      take(std::string_view(name, ::strnlen(name, length - kName)));
      at += length;
    }
  }
}

// What listing a directory for one name found.
struct Listed {
  bool read = false;                // the directory could be listed
  std::optional<std::string> path;  // the entry's path, when there is one
};

// The entry of `dir` whose name differs from `name` at most in ASCII case, found by listing it.
Listed list_for(const std::string& dir, std::string_view name) {
  std::vector<std::string> hits;
  Listed out;
  out.read = for_each_entry(dir, [&](std::string_view entry) {
    if (iequal(entry, name)) hits.emplace_back(entry);
  });
  if (hits.empty()) return out;
  std::sort(hits.begin(), hits.end());  // several spellings: the same one every time
  out.path = host_path_in(dir, hits.front());
  return out;
}

// The entry of `dir` whose name equals `name` without regard to ASCII case, if any.
std::optional<std::string> match_in_dir(const std::string& dir, std::string_view name) {
  std::string exact = host_path_in(dir, name);
  if (exists(exact)) return exact;
  return list_for(dir, name).path;
}

// The directory part of an absolute path whose every component is a plain name (no empty, "."
// or ".." one), or empty when the path is not of that form: such a path names, when its
// directory exists as spelled, the same file that resolving it component by component does.
std::string_view plain_parent(std::string_view host) {
  if (host.size() < 2 || host.front() != '/' || host.back() == '/') return {};
  for (size_t i = 0; i < host.size();) {
    size_t j = host.find('/', i + 1);
    if (j == std::string_view::npos) j = host.size();
    std::string_view part = host.substr(i + 1, j - i - 1);
    if (part.empty() || part == "." || part == "..") return {};
    i = j;
  }
  size_t slash = host.rfind('/');
  return slash == 0 ? host.substr(0, 1) : host.substr(0, slash);
}

// The last component of a path.
std::string_view last_name(std::string_view host) { return host.substr(host.rfind('/') + 1); }

// Resolves each component of an absolute host path without regard to case; `missing` says that
// the path as spelled is already known not to exist.
std::optional<std::string> resolve_components(const std::string& host, bool keep_last,
                                              bool missing = false) {
  if (!missing && exists(host)) return host;
  // Most paths differ from their file only in the case of the last name, if at all: when the
  // directory exists as spelled, only that name is looked for. A directory that cannot be
  // listed is walked as below, which comes to the same answer.
  if (std::string_view parent = plain_parent(host); !parent.empty()) {
    if (keep_last) {
      if (is_directory(std::string(parent))) return host;
    } else if (Listed l = list_for(std::string(parent), last_name(host)); l.read) {
      return l.path;
    }
  }
  auto parts = split_components(host);
  std::string cur = "/";
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    bool last = i + 1 == parts.size();
    if (last && keep_last) return host_path_in(cur, part);
    if (part == "." || part == "..") {
      cur = host_path_in(cur, part);
      continue;
    }
    auto hit = match_in_dir(cur, part);
    if (!hit) return std::nullopt;
    cur = *hit;
  }
  return cur;
}

// Whether a path's last component is "." or "..", which resolving does not look up.
bool ends_in_dots(const std::string& p) {
  return p.ends_with("/.") || p.ends_with("/..") || p == "." || p == "..";
}

}  // namespace

DosPaths::DosPaths(std::map<char, std::string> drives, std::string cwd)
    : drives_(std::move(drives)), cwd_(std::move(cwd)) {}

namespace {

bool drive_entry(std::string_view item) {
  return item.size() >= 3 && item[1] == '=' && std::isalpha(static_cast<unsigned char>(item[0]));
}

// The comma-separated entries of a drive map, empty ones left out.
std::vector<std::string_view> drive_entries(std::string_view drive_map) {
  return pieces(drive_map, ',');
}

}  // namespace

std::map<char, std::string> DosPaths::parse_drives(std::string_view drive_map) {
  std::map<char, std::string> out;
  for (std::string_view item : drive_entries(drive_map)) {
    if (!drive_entry(item)) continue;
    std::string root(item.substr(2));
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    out[ascii_upper(item[0])] = root;
  }
  return out;
}

std::vector<std::string> DosPaths::malformed_drives(std::string_view drive_map) {
  std::vector<std::string> out;
  for (std::string_view item : drive_entries(drive_map)) {
    if (!drive_entry(item)) out.emplace_back(item);
  }
  return out;
}

DosPaths DosPaths::from_environment() {
  const char* drive_map = std::getenv("MAILDOOR_DRIVES");
  char buf[4096];
  std::string cwd = ::getcwd(buf, sizeof buf) != nullptr ? buf : ".";
  return DosPaths(parse_drives(drive_map != nullptr ? drive_map : ""), cwd);
}

std::string DosPaths::drive_map_text() const {
  if (drives_.empty()) return "MAILDOOR_DRIVES maps no drive";
  std::string out = "MAILDOOR_DRIVES=";
  for (const auto& [letter, root] : drives_) {
    if (out.back() != '=') out += ',';
    out += letter;
    out += '=';
    out += root;
  }
  return out;
}

std::string DosPaths::explain(std::string_view dos_path, bool update) const {
  std::string shown(dos_path);
  auto host = translate(dos_path);
  if (!host) {
    return shown + ": drive " +
           std::string(1,
                       static_cast<char>(std::toupper(static_cast<unsigned char>(dos_path[0])))) +
           ": is not mapped";
  }
  const int mode = update ? (R_OK | W_OK) : R_OK;
  // The path as written first: when it is there, find() would give it unchanged.
  if (::access(host->c_str(), mode) == 0) return {};
  int error = errno;
  if (auto found = find(dos_path); found && *found != *host) {
    host = found;
    if (::access(host->c_str(), mode) == 0) return {};
    error = errno;
  }
  return shown + ": " + *host + ": " + std::strerror(error);
}

std::optional<std::string> DosPaths::translate(std::string_view dos_path) const {
  std::string p(dos_path);
  std::replace(p.begin(), p.end(), '\\', '/');
  std::optional<std::string> root;  // the drive's root when the path names one
  if (p.size() >= 2 && p[1] == ':' && std::isalpha(static_cast<unsigned char>(p[0]))) {
    auto it = drives_.find(ascii_upper(p[0]));
    if (it == drives_.end()) return std::nullopt;
    root = it->second;
    p = p.substr(2);
    if (p.empty() || p[0] != '/') {
      // A drive-relative path is relative to the current directory when it lies on that drive.
      bool cwd_on_drive = cwd_ == *root || cwd_.starts_with(*root + "/");
      return host_path_in(cwd_on_drive ? cwd_ : *root, p);
    }
    return *root == "/" ? p : *root + p;
  }
  if (!p.empty() && p[0] == '/') {
    // No drive: the root of the current drive, the mapped root that holds the current directory.
    std::string best;
    for (const auto& [letter, r] : drives_) {
      if ((cwd_ == r || cwd_.starts_with(r + "/")) && r.size() > best.size()) best = r;
    }
    return best.empty() || best == "/" ? p : best + p;
  }
  return host_path_in(cwd_, p);
}

std::optional<std::string> DosPaths::find(std::string_view dos_path) const {
  auto host = translate(dos_path);
  if (!host) return std::nullopt;
  if (!host->empty() && host->front() != '/') host = host_path_in(cwd_, *host);
  auto hit = resolve_components(*host, false);
  if (!hit || (ends_in_dots(*hit) && !exists(*hit))) return std::nullopt;
  return hit;
}

namespace {

// The directory entry of `host` when it is a regular file (links followed); `absent`, when
// given, is set when no entry of that name exists (a dangling link is an entry: a listing would
// take it as the spelling of the name, as a lookup of the name does).
std::optional<DirEntry> regular_file(std::string host, bool* absent = nullptr) {
  struct stat st {};
  if (::stat(host.c_str(), &st) != 0) {
    if (absent != nullptr) *absent = errno == ENOENT && ::lstat(host.c_str(), &st) != 0;
    return std::nullopt;
  }
  if (!S_ISREG(st.st_mode)) return std::nullopt;
  DirEntry entry;
  entry.name = last_name(host);
  entry.host_path = std::move(host);
  entry.size = static_cast<uint64_t>(st.st_size);
  entry.mtime = st.st_mtime;
  dos_date_time(st.st_mtime, entry.dos_date, entry.dos_time);
  return entry;
}

}  // namespace

std::optional<DirEntry> DosPaths::find_file(std::string_view dos_path) const {
  auto host = translate(dos_path);
  if (!host) return std::nullopt;
  if (!host->empty() && host->front() != '/') host = host_path_in(cwd_, *host);
  // A file there as spelled is what find() would give; anything else is looked for as find()
  // looks, a path known to be absent without looking at it again.
  bool absent = false;
  if (auto here = regular_file(*host, &absent)) return here;
  auto found = resolve_components(*host, false, absent);
  if (!found) return std::nullopt;
  return regular_file(std::move(*found));
}

std::optional<std::string> DosPaths::for_create(std::string_view dos_path) const {
  auto host = translate(dos_path);
  if (!host) return std::nullopt;
  if (!host->empty() && host->front() != '/') host = host_path_in(cwd_, *host);
  if (exists(*host)) return host;
  // An existing file of another spelling is the same DOS file.
  if (std::string_view parent = plain_parent(*host); !parent.empty()) {
    if (Listed l = list_for(std::string(parent), last_name(*host)); l.read)
      return l.path ? l.path : host;
  }
  auto hit = resolve_components(*host, true, true);
  if (!hit) return std::nullopt;
  auto slash = hit->rfind('/');
  std::string dir = slash == 0 ? "/" : hit->substr(0, slash);
  if (!is_directory(dir)) return std::nullopt;
  if (auto same = match_in_dir(dir, hit->substr(slash + 1))) return same;
  return hit;
}

namespace {

bool glob_match(std::string_view pattern, std::string_view name) {
  // Iterative glob with one backtrack point, the last "*" seen; a "*" in the pattern is always
  // a wildcard, even against a "*" in the name.
  size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || ascii_upper(pattern[p]) == ascii_upper(name[n]))) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// DOS names never begin with a dot nor hold wildcards.
bool dos_can_name(std::string_view name) {
  return !name.empty() && name.front() != '.' && name.find_first_of("*?") == std::string_view::npos;
}

}  // namespace

std::vector<DirEntry> DosPaths::search(std::string_view dos_pattern) const {
  auto host = translate(dos_pattern);
  if (!host) return {};
  if (!host->empty() && host->front() != '/') host = host_path_in(cwd_, *host);
  auto slash = host->rfind('/');
  std::string dir = slash == std::string::npos ? cwd_ : host->substr(0, slash == 0 ? 1 : slash);
  std::string pattern = slash == std::string::npos ? *host : host->substr(slash + 1);
  if (pattern.empty()) return {};
  auto found = resolve_components(dir, false);
  if (!found || !is_directory(*found)) return {};
  return dos_search(*found, pattern);
}

bool dos_wildcard_match(std::string_view pattern, std::string_view name) {
  if (glob_match(pattern, name)) return true;
  return pattern.ends_with(".*") && name.find('.') == std::string_view::npos &&
         glob_match(pattern.substr(0, pattern.size() - 2), name);
}

void dos_date_time(std::time_t t, uint16_t& date, uint16_t& time) {
  std::tm tm{};
  localtime_r(&t, &tm);
  int year = tm.tm_year + 1900 - 1980;
  if (year < 0) year = 0;
  if (year > 127) year = 127;
  date = static_cast<uint16_t>(year << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
  time = static_cast<uint16_t>(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2);
}

std::vector<DirEntry> dos_search(const std::string& dir, std::string_view pattern) {
  std::vector<DirEntry> out;
  for_each_entry(dir, [&](std::string_view name) {
    if (!dos_can_name(name) || !dos_wildcard_match(pattern, name)) return;
    if (auto entry = regular_file(host_path_in(dir, name))) out.push_back(std::move(*entry));
  });
  std::sort(out.begin(), out.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return out;
}

std::string shown_name(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || (b >= 0x7F && b <= 0x9F)) c = '?';
  }
  return out;
}

}  // namespace platform
