// Running the built adapters and the real tools from tests: temporary directories, programs
// with captured output, and two programs talking over a socket pair.
#pragma once

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/testing/temp_dir.h"

namespace adapters::testing {

namespace fs = std::filesystem;

inline std::string bin(const std::string& program) {
  const char* dir = std::getenv("OMV_BIN");
  return std::string(dir ? dir : "build/bin") + "/" + program;
}

using platform::testing::TempDir;

inline void write_file(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The names in a directory, in byte order.
inline std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

struct Outcome {
  int code = -1;  // exit code, 128 + signal when killed
  std::string out;
  std::string err;
};

struct Child {
  std::string program;  // a path, or a name found through PATH
  std::vector<std::string> args;
  std::string dir;
  std::map<std::string, std::string> env;  // added to or replacing the test's own
};

namespace detail {

[[noreturn]] inline void exec_child(const Child& c) {
  if (!c.dir.empty() && chdir(c.dir.c_str()) != 0) _exit(126);
  for (const auto& [k, v] : c.env) setenv(k.c_str(), v.c_str(), 1);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(c.program.c_str()));
  for (const auto& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execvp(c.program.c_str(), argv.data());
  _exit(127);
}

inline int wait_code(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace detail

// Runs a program with standard input from /dev/null and its output captured.
inline Outcome run(const Child& c) {
  TempDir capture;
  std::string out = capture / "out", err = capture / "err";
  pid_t pid = fork();
  if (pid == 0) {
    int in = open("/dev/null", O_RDONLY);
    int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(in, 0);
    dup2(o, 1);
    dup2(e, 2);
    detail::exec_child(c);
  }
  Outcome r;
  r.code = detail::wait_code(pid);
  r.out = read_file(out);
  r.err = read_file(err);
  return r;
}

// Runs two programs, each with one end of a socket pair as its standard input and output,
// as a door's transfer program and the caller's; their exit codes.
inline std::pair<int, int> run_linked(const Child& a, const Child& b) {
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return {-1, -1};
  pid_t pids[2];
  const Child* children[2] = {&a, &b};
  for (int i = 0; i < 2; ++i) {
    pids[i] = fork();
    if (pids[i] == 0) {
      int quiet = open("/dev/null", O_WRONLY);
      dup2(sv[i], 0);
      dup2(sv[i], 1);
      dup2(quiet, 2);
      close(sv[0]);
      close(sv[1]);
      detail::exec_child(*children[i]);
    }
  }
  close(sv[0]);
  close(sv[1]);
  int first = detail::wait_code(pids[0]);
  int second = detail::wait_code(pids[1]);
  return {first, second};
}

}  // namespace adapters::testing
