// Fixtures shared by the BBS-data tests: a scratch directory tree and a recording output.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "maildoor/bbsdata/door_io.h"
#include "platform/testing/file_bytes.h"
#include "platform/testing/temp_dir.h"

namespace maildoor::bbsdata::testing {

// A temporary directory removed with everything in it at the end of the test, with its files
// written and read as bytes.
class TempTree {
 public:
  const std::string& root() const { return dir_.path(); }
  std::string path(const std::string& rel) const { return dir_ / rel; }

  void write(const std::string& rel, std::span<const std::byte> data) const {
    auto p = std::filesystem::path(path(rel));
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()),
               static_cast<std::streamsize>(data.size()));
  }
  void write_text(const std::string& rel, const std::string& text) const {
    write(rel, std::as_bytes(std::span<const char>(text.data(), text.size())));
  }
  std::vector<std::byte> read(const std::string& rel) const {
    const std::string s = platform::testing::slurp(path(rel));
    auto b = std::as_bytes(std::span<const char>(s.data(), s.size()));
    return {b.begin(), b.end()};
  }
  bool exists(const std::string& rel) const { return std::filesystem::exists(path(rel)); }
  void mkdir(const std::string& rel) const { std::filesystem::create_directories(path(rel)); }

 private:
  platform::testing::TempDir dir_;
};

// Records what the door would have shown: `stream` has everything sent to the caller in order,
// colour commands written as [n].
class RecordingOutput : public CallerTalk {
 public:
  void send_text(std::string_view text) override { stream += text; }
  void colour(int code) override { stream += "[" + std::to_string(code) + "]"; }
  void local_print(std::string_view text) override { local += text; }
  void write_log(std::string_view text) override { log.emplace_back(text); }
  std::string read_field(size_t) override { return {}; }

  std::string stream;
  std::string local;
  std::vector<std::string> log;
};

}  // namespace maildoor::bbsdata::testing
