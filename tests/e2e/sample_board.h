// A sample system written by the sample-system command into a fresh folder, for tests that run
// the real door on it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/testing/file_bytes.h"
#include "platform/testing/temp_dir.h"
#include "tests/harness/harness.h"

namespace e2e {

inline std::string bin(const char* name) {
  return std::string(std::getenv("OMV_BIN")) + "/" + name;
}

// Takes the value out of a line the builder prints: KEY='value' with '\'' for a quote.
inline std::string unquote(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s.compare(i, 4, "'\\''") == 0) {
      out += '\'';
      i += 3;
    } else if (s[i] != '\'') {
      out += s[i];
    }
  }
  return out;
}

// Seed 5, a local call, and a caller new to the door (or the named one); with new_caller false,
// a caller whose default areas are saved.
class SampleBoard {
 public:
  explicit SampleBoard(bool ra, const std::string& caller = "", bool new_caller = true) {
    root = platform::testing::make_temp_dir("bbs.");
    std::string cmd = bin("sample-system") + " --dir " + root + " --seed 5 --local" +
                      (new_caller ? " --new-caller" : "") + (ra ? " --ra" : "") +
                      (caller.empty() ? "" : " --caller '" + caller + "'");
    FILE* p = ::popen(cmd.c_str(), "r");
    char buf[1024];
    while (p && std::fgets(buf, sizeof buf, p)) {
      std::string line(buf);
      if (!line.empty() && line.back() == '\n') line.pop_back();
      if (line.starts_with("export ")) {
        size_t eq = line.find('=');
        env.emplace_back(line.substr(7, eq - 7), unquote(line.substr(eq + 1)));
      } else if (line.starts_with("cd ")) {
        node = unquote(line.substr(3));
      }
    }
    if (p) ::pclose(p);
  }
  ~SampleBoard() { std::filesystem::remove_all(root); }
  SampleBoard(const SampleBoard&) = delete;
  SampleBoard& operator=(const SampleBoard&) = delete;

  Launch launch() const {
    Launch l;
    l.program = bin("maildoor");
    l.cwd = node;
    l.env = env;
    l.unset_env = {"KRNODE", "SUPER", "MAILDOOR_CONSOLE"};
    if (!has_ra()) l.unset_env.push_back("RA");
    return l;
  }
  bool has_ra() const {
    for (const auto& [k, v] : env)
      if (k == "RA") return true;
    return false;
  }
  std::string read(const std::string& rel) const {
    return platform::testing::slurp(root + "/" + rel);
  }
  void write(const std::string& rel, const std::string& bytes) const {
    std::ofstream(root + "/" + rel, std::ios::binary | std::ios::trunc) << bytes;
  }
  void cut(const std::string& rel, size_t length) const {
    std::filesystem::resize_file(root + "/" + rel, length);
  }
  void patch(const std::string& rel, size_t offset, const std::string& bytes) const {
    std::string all = read(rel);
    all.replace(offset, bytes.size(), bytes);
    write(rel, all);
  }

  std::string root;
  std::string node;
  std::vector<std::pair<std::string, std::string>> env;
};

}  // namespace e2e
