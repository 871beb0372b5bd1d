#include "adapters/archiver.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>
#include <utility>

#include "adapters/adapter_util.h"
#include "platform/files/dos_paths.h"
#include "platform/programs/programs.h"

namespace adapters {
namespace {

struct Snapshot {
  bool present = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  timespec mtime{};
};

Snapshot snapshot(const std::string& path) {
  Snapshot s;
  struct stat st {};
  if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    s.present = true;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.size = st.st_size;
    s.mtime = st.st_mtim;
  }
  return s;
}

// The tools that take only plain names all exit 0 when nothing went in, so "written" is
// judged from the file itself: present, and new or changed.
bool written(const Snapshot& before, const Snapshot& after) {
  if (!after.present || after.size <= 1) return false;
  if (!before.present) return true;
  return before.dev != after.dev || before.ino != after.ino || before.size != after.size ||
         before.mtime.tv_sec != after.mtime.tv_sec || before.mtime.tv_nsec != after.mtime.tv_nsec;
}

bool readable(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  close(fd);
  return true;
}

bool copy_file(const std::string& from, const std::string& to) {
  int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  bool ok = out >= 0;
  char buf[65536];
  while (ok) {
    ssize_t n = read(in, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      ok = errno == EINTR;
      continue;
    }
    for (ssize_t done = 0; ok && done < n;) {
      ssize_t w = write(out, buf + done, static_cast<size_t>(n - done));
      if (w > 0)
        done += w;
      else
        ok = w < 0 && errno == EINTR;
    }
  }
  if (out >= 0 && close(out) != 0) ok = false;
  close(in);
  return ok;
}

// Removes a directory the tools worked in, with whatever they left in it.
void remove_tree(const std::string& dir) {
  if (DIR* d = opendir(dir.c_str())) {
    std::vector<std::string> names;
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(dir + "/" + n);
    }
    closedir(d);
    for (const std::string& n : names) {
      struct stat st {};
      if (lstat(n.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        remove_tree(n);
      else
        unlink(n.c_str());
    }
  }
  rmdir(dir.c_str());
}

std::string in_dir(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// A host path's directory and last component.
std::pair<std::string, std::string> split_last(const std::string& host_path) {
  size_t slash = host_path.rfind('/');
  if (slash == std::string::npos) return {"", host_path};
  return {host_path.substr(0, slash == 0 ? 1 : slash), host_path.substr(slash + 1)};
}

// Where the archive goes: its directory found without regard to case, its name as an
// existing file spells it or else as written, with the archiver's extension when it has none.
std::optional<std::string> archive_path(const ArchiverSpec& archiver, std::string dos_name,
                                        const platform::DosPaths& paths) {
  size_t last = dos_name.find_last_of("\\/:");
  std::string_view name =
      std::string_view(dos_name).substr(last == std::string::npos ? 0 : last + 1);
  if (name.empty()) return std::nullopt;
  if (name.find('.') == std::string_view::npos) dos_name += archiver.extension;
  return paths.for_create(dos_name);
}

}  // namespace

int run_archiver(const ArchiverSpec& archiver, const std::vector<std::string>& args) {
  auto usage = [&] {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(archiver.usage.size()), archiver.usage.data());
    return 2;
  };
  size_t i = 0;
  for (std::string_view word : archiver.command) {
    if (i >= args.size() || !same_word(args[i], word)) return usage();
    ++i;
  }
  while (i < args.size()) {
    bool is_switch = false;
    for (std::string_view s : archiver.switches) is_switch = is_switch || same_word(args[i], s);
    if (!is_switch) break;
    ++i;
  }
  if (args.size() - i < 2 || args[i].empty() || args[i].front() == '-') return usage();

  const std::string name(archiver.name);
  const platform::DosPaths paths = platform::DosPaths::from_environment();
  auto archive = archive_path(archiver, args[i], paths);
  if (!archive) {
    std::fprintf(stderr, "%s: cannot make archive %s\n", name.c_str(), args[i].c_str());
    return 1;
  }
  Snapshot existing = snapshot(*archive);

  // The files in the order the patterns found them, each once, the archive itself never.
  std::vector<std::pair<std::string, std::vector<std::string>>> groups;  // dir, names
  std::set<std::pair<dev_t, ino_t>> seen;
  if (existing.present) seen.insert({existing.dev, existing.ino});
  for (size_t p = i + 1; p < args.size(); ++p) {
    for (const platform::DirEntry& f : paths.search(args[p])) {
      const std::string& path = f.host_path;
      struct stat st {};
      if (stat(path.c_str(), &st) != 0 || !seen.insert({st.st_dev, st.st_ino}).second) continue;
      if (!readable(path)) {
        std::fprintf(stderr, "%s: cannot read %s\n", name.c_str(), path.c_str());
        return 1;
      }
      std::string dir = split_last(path).first;
      auto g = groups.begin();
      while (g != groups.end() && g->first != dir) ++g;
      if (g == groups.end()) g = groups.insert(groups.end(), {dir, {}});
      // A name that looks like an option is given as a path; the tools store the name alone.
      g->second.push_back(f.name.front() == '-' ? "./" + f.name : f.name);
    }
  }
  if (groups.empty()) {
    std::fprintf(stderr, "%s: no files found\n", name.c_str());
    return 1;
  }

  // The archive is made in a private directory beside it and put in place only when it is
  // whole; the tools' leftovers (backup copies, temporary files) go with that directory.
  auto [archive_dir, archive_name] = split_last(*archive);
  std::string work_template = in_dir(archive_dir, "." + name + "-XXXXXX");
  if (mkdtemp(work_template.data()) == nullptr) {
    std::fprintf(stderr, "%s: cannot write in %s\n", name.c_str(), archive_dir.c_str());
    return 1;
  }
  const std::string work = work_template;
  const std::string work_archive = in_dir(work, archive_name);
  int status = 0;
  if (existing.present && !copy_file(*archive, work_archive)) {
    std::fprintf(stderr, "%s: cannot read %s\n", name.c_str(), archive->c_str());
    status = 1;
  }
  Snapshot before = snapshot(work_archive);

  // Each directory's files are added from inside it, so that only plain names are stored.
  for (const auto& [dir, files] : groups) {
    if (status != 0) break;
    std::vector<std::string> tool_args = archiver.tool_args;
    tool_args.push_back(work_archive);
    tool_args.insert(tool_args.end(), files.begin(), files.end());
    // The tools talk to the caller on this program's own standard input and output.
    auto rc = platform::system_programs().run(archiver.tool, tool_args, {0, 1}, dir);
    if (!rc) {
      std::fprintf(stderr, "%s: cannot start %s\n", name.c_str(), archiver.tool.c_str());
      status = 1;
    } else {
      status = *rc;
    }
  }
  if (status == 0 && !written(before, snapshot(work_archive))) {
    std::fprintf(stderr, "%s: %s was not written\n", name.c_str(), archive->c_str());
    status = 1;
  }
  if (status == 0 && rename(work_archive.c_str(), archive->c_str()) != 0) {
    std::fprintf(stderr, "%s: cannot write %s\n", name.c_str(), archive->c_str());
    status = 1;
  }
  remove_tree(work);
  return status;
}

}  // namespace adapters
