// A call on a fake line, console and clock for the packing and transfer tests, with stand-in
// archivers, DSZ and mkomv first on PATH that record their command lines.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "maildoor/call/call_info.h"
#include "maildoor/call/caller.h"
#include "maildoor/call/end_call.h"
#include "maildoor/call/fossil.h"
#include "maildoor/testing/door_fixture.h"
#include "platform/clock.h"
#include "platform/files/dos_paths.h"
#include "platform/programs/programs.h"
#include "platform/testing/fake_console.h"
#include "platform/testing/fake_line.h"
#include "platform/testing/temp_dir.h"

namespace maildoor::transfer::testing {

// Each stand-in appends "NAME|arg|arg..." to calls and its directory to dirs, then exits with
// the next code queued in NAME.rc (0 when none). An archiver that exits 0 writes the archive
// (with its own extension when named without one) unless the code was queued as "0-".
inline constexpr const char* kRecorder = R"(#!/bin/sh
rec="$OMV_REC_DIR"
name=$(basename "$0")
{ printf '%s' "$name"; for a in "$@"; do printf '|%s' "$a"; done; printf '\n'; } >>"$rec/calls"
pwd >>"$rec/dirs"
rc=0
if [ -s "$rec/$name.rc" ]; then rc=$(head -n 1 "$rec/$name.rc"); sed -i 1d "$rec/$name.rc"; fi
case "$name" in
  PKZIP) arc=$2; ext=.ZIP ;;
  PKARC) arc=$2; ext=.ARC ;;
  LHARC) arc=$3; ext=.LZH ;;
  *) arc= ;;
esac
if [ -n "$arc" ] && [ "$rc" = 0 ]; then
  case "$arc" in *.*) ext= ;; esac
  echo "packed" >"$arc$ext"
fi
[ "$rc" = "0-" ] && rc=0
exit "$rc"
)";

// Programs that run a test's function in place of the real ones, recording each run.
class FakePrograms final : public platform::Programs {
 public:
  struct Run {
    std::string name;
    std::vector<std::string> args;
    std::string cwd;
  };
  std::function<int(const std::string&)> behave = [](const std::string&) { return 0; };
  std::vector<Run> runs;
  std::expected<int, platform::SpawnError> run(const std::string& name,
                                               const std::vector<std::string>& args,
                                               platform::ChildStdio,
                                               const std::string& cwd) override {
    runs.push_back({name, args, cwd});
    return behave(name);
  }
};

// The call's directories, made before the door that works in them: drive C: with the node
// directory NODE1 in it, and the stand-ins' directory.
struct TransferDirs {
  platform::testing::TempDir root_;
  platform::testing::TempDir bin_;
  std::string node_dir_ = root_ / "NODE1";
};

class TransferTest : protected TransferDirs, public door_testing::DoorFixture<> {
 protected:
  TransferTest() : DoorFixture(platform::DosPaths({{'C', root_.path()}}, node_dir_)) {
    std::filesystem::create_directories(node_dir_);
    std::filesystem::create_directories(bin_.path());
    for (const char* name : {"PKZIP", "PKARC", "LHARC", "DSZ", "mkomv"}) {
      std::string p = bin_ / name;
      std::ofstream(p) << kRecorder;
      ::chmod(p.c_str(), 0755);
    }
    const char* path = std::getenv("PATH");
    saved_path_ = path ? path : "";
    ::setenv("PATH", (bin_.path() + ":" + saved_path_).c_str(), 1);
    ::setenv("OMV_REC_DIR", bin_.path().c_str(), 1);
    door_.call.caller_name = "Joe Caller";
    door_.call.port = 1;
    door_.call.baud = 2400;
    door_.log.open(node_dir_ + "/SYSTEM.LOG");
  }
  ~TransferTest() override { ::setenv("PATH", saved_path_.c_str(), 1); }

  // Makes the call a local one (no line).
  void make_local() {
    DoorFixture::make_local();
    local_door_->log.open(node_dir_ + "/SYSTEM.LOG");
  }

  // Queues exit codes for the stand-in `name`, one per run.
  void exit_codes(const std::string& name, const std::vector<std::string>& codes) {
    std::ofstream out(bin_ / (name + ".rc"));
    for (const auto& c : codes) out << c << "\n";
  }
  // The recorded runs, each as program name and arguments.
  std::vector<std::vector<std::string>> calls() const {
    std::vector<std::vector<std::string>> out;
    std::istringstream in(read(bin_ / "calls"));
    for (std::string line; std::getline(in, line);) {
      std::vector<std::string> words;
      size_t i = 0;
      for (size_t bar; (bar = line.find('|', i)) != std::string::npos; i = bar + 1)
        words.push_back(line.substr(i, bar - i));
      words.push_back(line.substr(i));
      out.push_back(words);
    }
    return out;
  }
  std::vector<std::string> dirs() const {
    std::vector<std::string> out;
    std::istringstream in(read(bin_ / "dirs"));
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }

  void touch(const std::string& rel, const std::string& content = "x") const {
    std::ofstream(node_dir_ + "/" + rel, std::ios::binary) << content;
  }
  bool exists(const std::string& rel) const {
    return std::filesystem::exists(node_dir_ + "/" + rel);
  }
  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::string log() const { return read(node_dir_ + "/SYSTEM.LOG"); }

  std::string saved_path_;
};

}  // namespace maildoor::transfer::testing
