// Starting external programs by name through PATH, never through a shell.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class SpawnError { NotStarted };

// What the child gets as standard input, output and error.
struct ChildStdio {
  int in_fd = -1;   // -1: /dev/null; 0: the caller's own
  int out_fd = -1;  // -1: /dev/null; 1: the caller's own
  int err_fd = 2;   // -1: /dev/null; 2: the caller's own
  // The most bytes the child may write to any one file (0: no limit); a write beyond it ends
  // the child, so an archive that unpacks to more than expected cannot fill the disk.
  uint64_t max_file_bytes = 0;
};

class Programs {
 public:
  virtual ~Programs() = default;
  // Runs `name` with `args` (argv[1..]) in `cwd` (the current directory when empty) and
  // waits; its exit code (128 + signal when killed), or NotStarted when spawn/exec failed. A
  // hang-up (SIGHUP or SIGTERM) during the wait ends the child: SIGTERM, SIGKILL after a grace.
  virtual std::expected<int, SpawnError> run(const std::string& name,
                                             const std::vector<std::string>& args, ChildStdio stdio,
                                             const std::string& cwd = {}) = 0;
};

// Splits a DOS command tail at blanks into arguments.
std::vector<std::string> split_command_tail(std::string_view tail);

Programs& system_programs();

}  // namespace platform
