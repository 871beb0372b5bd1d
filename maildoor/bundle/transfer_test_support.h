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

#include "maildoor/console/call_info.h"
#include "maildoor/console/endings.h"
#include "maildoor/console/fossil.h"
#include "maildoor/door.h"
#include "platform/clock.h"
#include "platform/dosfiles.h"
#include "platform/fake_console.h"
#include "platform/fake_line.h"
#include "platform/programs.h"
#include "platform/testing/temp_dir.h"

namespace maildoor::bundle::testing {

// Ticks that move only when the door sleeps; a fixed date and time.
class FakeClock final : public platform::Clock {
 public:
  uint32_t now = 1000;
  int slept_ms = 0;
  uint32_t ticks() override { return now; }
  std::tm local_now() override {
    std::tm t{};
    t.tm_year = 101;
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_hour = 14;
    t.tm_min = 7;
    return t;
  }
  void sleep_ms(int ms) override {
    slept_ms += ms;
    now = (now + 1) % platform::kTicksPerDay;
  }
};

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

class TransferTest : public ::testing::Test {
 protected:
  TransferTest() : node_dir_(root_ / "NODE1"), paths_({{'C', root_.path()}}, node_dir_) {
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
    door_.call.port = LOCAL_PORT;
    door_.call.baud = 0;
    local_fossil_ = std::make_unique<LineFossil>(nullptr, console_);
    local_door_ = std::make_unique<Door>(*local_fossil_, console_, clock_, paths_);
    local_door_->call = door_.call;
    local_door_->log.open(node_dir_ + "/SYSTEM.LOG");
  }
  Door& door() { return local_door_ ? *local_door_ : door_; }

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
  std::string to_caller() const { return line_.sent() + line_.queued(); }

  // Runs `f` and returns the exit code it ended the call with, or -1 when it returned.
  template <class F>
  static int ended(F f) {
    try {
      f();
    } catch (const CallEnded& e) {
      return e.code;
    }
    return -1;
  }

  platform::testing::TempDir root_;
  platform::testing::TempDir bin_;
  std::string node_dir_;
  std::string saved_path_;
  platform::DosPaths paths_;
  platform::FakeLine line_;
  platform::FakeConsole console_{25};
  FakeClock clock_;
  LineFossil fossil_{&line_, console_};
  Door door_{fossil_, console_, clock_, paths_};
  std::unique_ptr<LineFossil> local_fossil_;
  std::unique_ptr<Door> local_door_;
};

}  // namespace maildoor::bundle::testing
