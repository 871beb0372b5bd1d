/*
 * Builds a sample system in its own directory under the work directory and holds the contents of
 * six of its files in memory. make_sample comes first; restore then writes the held contents back
 * between runs. door describes the process to start in the node directory, with a key file as its
 * input.
 */
#include "bench/sample.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace bench {

namespace fs = std::filesystem;

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void write_all(const std::string& path, const std::string& data) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << data;
}

void Sample::restore() const {
  for (const auto& [path, data] : saved) write_all(path, data);
  // Errors go to ec, so a missing OUT gives an empty loop and an absent log is passed over.
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(layout.root + "/OUT", ec)) fs::remove(e.path(), ec);
  fs::remove(layout.node + "/SYSTEM.LOG", ec);
  if (const int fd = ::open(layout.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); fd >= 0) {
    ::syncfs(fd);
    ::close(fd);
  }
}

Child Sample::door(const Settings& s, const std::string& keys_file) const {
  Child c;
  c.argv = {s.bin + "/maildoor"};
  c.cwd = layout.node;
  c.stdin_path = keys_file;
  // Programs in the bin directory are found before those on the inherited PATH; an unset PATH
  // becomes an empty string, since std::string must not be built from null.
  c.env = {{"MAILDOOR_DRIVES", layout.drives},
           {"PATH", s.bin + ":" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "")}};
  c.unset_env = {"RA", "KRNODE", "SUPER", "MAILDOOR_LINE", "MAILDOOR_CONSOLE"};
  return c;
}

std::optional<Sample> make_sample(const Settings& s, const std::string& name,
                                  const sample::Options& o, std::string& reason) {
  const std::string dir = s.work + "/" + name;
  std::error_code ec;
  // Leftovers of an earlier run under the same name would mix with the new system.
  fs::remove_all(dir, ec);
  auto sys = sample::make_system(o);
  auto layout = sample::write_system(sys, dir);
  if (!layout) {
    reason = layout.error();
    return std::nullopt;
  }
  Sample out{std::move(sys), *layout, {}};
  for (const char* f : {"MSGHDR.BBS", "MSGTOIDX.BBS", "DVN_CONF.SYS", "USERS.BBS", "EXITINFO.BBS",
                        "LASTREAD.BBS"}) {
    const std::string p = layout->node + "/" + f;
    out.saved[p] = read_all(p);
  }
  return out;
}

std::string keys_file(const Settings& s, const std::string& name, const std::string& keys) {
  const std::string p = s.work + "/" + name + ".keys";
  write_all(p, keys);
  return p;
}

}  // namespace bench
