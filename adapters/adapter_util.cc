/*
 * Turns DOS paths and wildcard patterns into host files, and starts host programs. Translation is
 * textual: slashes are turned and a drive letter gives way to its root in the drive map, without
 * looking at the disk. A separate lookup then finds the spelling that exists, ignoring ASCII case.
 * Pattern expansion chains the two: it translates, splits off the last component, looks up the
 * directory and filters its sorted entries. The drive map and current directory are passed in by
 * the caller.
 */
#include "adapters/adapter_util.h"

#include <dirent.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>

extern char** environ;

namespace adapters {
namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool glob_match(std::string_view p, std::string_view n) {
  // Iterative matching with one backtrack point: the last "*" seen.
  size_t pi = 0, ni = 0;
  size_t star = std::string_view::npos, star_n = 0;
  while (ni < n.size()) {
    if (pi < p.size() && (p[pi] == '?' || lower(p[pi]) == lower(n[ni]))) {
      ++pi;
      ++ni;
    } else if (pi < p.size() && p[pi] == '*') {
      // The star first matches nothing; star_n marks where its run begins in the name.
      star = pi++;
      star_n = ni;
    } else if (star != std::string_view::npos) {
      // On a mismatch the last star takes one more character and matching resumes just after it.
      // Earlier stars need no retry, since the last one can absorb whatever they would have.
      pi = star + 1;
      ni = ++star_n;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

bool is_dir(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

// Names in `dir` in byte order, without "." and "..".
std::vector<std::string> list_dir(const std::string& dir) {
  std::vector<std::string> names;
  // An empty `dir` means the current directory, as split_last gives for a bare name. A directory
  // that cannot be opened yields the same empty list as one without entries.
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return names;
  while (dirent* e = readdir(d)) {
    std::string_view n = e->d_name;
    if (n != "." && n != "..") names.emplace_back(n);
  }
  closedir(d);
  // readdir gives no fixed order. Sorting makes results repeatable and settles which of two names
  // differing only in case find_existing takes: "A.OMV" comes before "a.omv".
  std::sort(names.begin(), names.end());
  return names;
}

std::string join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

}  // namespace

bool wildcard_match(std::string_view pattern, std::string_view name) {
  if (glob_match(pattern, name)) return true;
  // A name without a dot counts as having an empty extension: "BAT1MAIL.*" fails on "BAT1MAIL" at
  // the dot, then is tried again as "BAT1MAIL".
  if (pattern.size() >= 2 && pattern.ends_with(".*") && name.find('.') == std::string_view::npos)
    return glob_match(pattern.substr(0, pattern.size() - 2), name);
  return false;
}

bool same_word(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// Malformed items are skipped silently, and a repeated letter takes the last root given.
// "c=/srv/bbs/c/,D=/mnt/files" gives C the root /srv/bbs/c and D the root /mnt/files.
DriveMap parse_drives(std::string_view spec) {
  DriveMap drives;
  while (!spec.empty()) {
    size_t comma = spec.find(',');
    std::string_view item = spec.substr(0, comma);
    spec = comma == std::string_view::npos ? std::string_view{} : spec.substr(comma + 1);
    // Three characters at least means a root is never empty, which translate_path relies on when
    // it calls r.back().
    if (item.size() >= 3 && item[1] == '=' && std::isalpha(static_cast<unsigned char>(item[0]))) {
      std::string root(item.substr(2));
      while (root.size() > 1 && root.back() == '/') root.pop_back();
      drives[static_cast<char>(std::toupper(static_cast<unsigned char>(item[0])))] = root;
    }
  }
  return drives;
}

DriveMap drives_from_environment() {
  const char* spec = std::getenv("MAILDOOR_DRIVES");
  return spec ? parse_drives(spec) : DriveMap{};
}

std::optional<std::string> translate_path(std::string_view dos_path, const DriveMap& drives,
                                          const std::string& cwd) {
  std::string p(dos_path);
  std::replace(p.begin(), p.end(), '\\', '/');
  std::string root;
  if (p.size() >= 2 && p[1] == ':' && std::isalpha(static_cast<unsigned char>(p[0]))) {
    auto it = drives.find(static_cast<char>(std::toupper(static_cast<unsigned char>(p[0]))));
    // An unmapped drive is refused; otherwise "E:/X" would pass for a relative host path.
    if (it == drives.end()) return std::nullopt;
    root = it->second;
    p.erase(0, 2);
    // A drive's own current directory is not kept: "C:X" is taken from the drive's root.
    if (!p.empty() && p.front() != '/') p.insert(0, "/");
  } else if (!p.empty() && p.front() == '/') {
    // A rooted path without a drive belongs to the drive holding `cwd`; the longest root wins when
    // roots nest. With no such drive the path stays as it is, rooted at the host's "/".
    for (const auto& [letter, r] : drives) {
      bool holds = cwd == r || (cwd.size() > r.size() && cwd.starts_with(r) &&
                                (r.back() == '/' || cwd[r.size()] == '/'));
      if (holds && r.size() > root.size()) root = r;
    }
  } else {
    return p;
  }
  // `p` brings its own leading slash, so a root of "/" would double it.
  if (root == "/") root.clear();
  if (p.empty()) return root.empty() ? "/" : root;
  return root + p;
}

// An exact spelling wins at once. Otherwise the path is rebuilt one component at a time, each
// taken as written if it exists and else by the first listed name that differs only in case.
std::optional<std::string> find_existing(const std::string& host_path) {
  if (host_path.empty()) return std::nullopt;
  if (exists(host_path)) return host_path;
  std::string found = host_path.front() == '/' ? "/" : "";
  size_t pos = 0;
  while (pos < host_path.size()) {
    size_t slash = host_path.find('/', pos);
    std::string part = host_path.substr(pos, slash == std::string::npos ? slash : slash - pos);
    pos = slash == std::string::npos ? host_path.size() : slash + 1;
    if (part.empty() || part == ".") continue;
    std::string next = join(found, part);
    if (part != ".." && !exists(next)) {
      auto names = list_dir(found);
      auto it = std::find_if(names.begin(), names.end(),
                             [&](const std::string& n) { return same_word(n, part); });
      if (it == names.end()) return std::nullopt;
      next = join(found, *it);
    }
    found = next;
  }
  if (found.empty()) found = ".";
  // ".." components were appended unchecked, so the whole path is tested once more.
  return exists(found) ? std::optional(found) : std::nullopt;
}

// "/NAME" splits into "/" and "NAME", keeping the root; "OUT/" gives "OUT" and an empty name,
// which expand_pattern answers with no files.
std::pair<std::string, std::string> split_last(const std::string& host_path) {
  size_t slash = host_path.rfind('/');
  if (slash == std::string::npos) return {"", host_path};
  return {host_path.substr(0, slash == 0 ? 1 : slash), host_path.substr(slash + 1)};
}

// Wildcards work in the last component only. An unmapped drive or a missing directory gives an
// empty list, just like a pattern that matches nothing.
std::vector<Found> expand_pattern(std::string_view dos_pattern, const DriveMap& drives,
                                  const std::string& cwd) {
  std::vector<Found> out;
  auto host = translate_path(dos_pattern, drives, cwd);
  if (!host) return out;
  auto [dir, pattern] = split_last(*host);
  if (pattern.empty()) return out;
  if (!dir.empty()) {
    auto d = find_existing(dir);
    if (!d || !is_dir(*d)) return out;
    dir = *d;
  }
  for (const std::string& name : list_dir(dir)) {
    // DOS names never begin with a dot nor hold wildcards, so a DOS pattern never takes such
    // a file (and the tools, which expand wildcards of their own, never see one).
    if (name.front() == '.' || name.find_first_of("*?") != std::string::npos ||
        !wildcard_match(pattern, name))
      continue;
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file counts and a dangling one is
    // dropped.
    if (stat(join(dir, name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) out.push_back({dir, name});
  }
  return out;
}

std::string current_dir() {
  std::vector<char> buf(4096);
  while (getcwd(buf.data(), buf.size()) == nullptr) {
    // Only a buffer too short is worth another try, with twice the room.
    if (errno != ERANGE) return ".";
    buf.resize(buf.size() * 2);
  }
  return buf.data();
}

// Gives the exit code, or nothing when the program could not be started or waited for. The argv
// pointers borrow from `program` and `args`, which outlive the call.
std::optional<int> run_program(const std::string& program, const std::vector<std::string>& args,
                               const std::string& dir) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The directory change happens in the child, so this process keeps its own current directory.
  if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return std::nullopt;

  int status = 0;
  // A signal may interrupt the wait; giving up then would leave the child unreaped.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::nullopt;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // Follows the shell's convention: a child killed by signal 9 gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return std::nullopt;
}

}  // namespace adapters
