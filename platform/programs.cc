/*
 * Runs an external program to its end and returns its exit code, and splits a command tail into
 * arguments. run builds argv, flushes the lines, describes the child's descriptors, directory and
 * signals to posix_spawnp, and then blocks in waitpid. The one shared instance keeps no state
 * between runs.
 */
#include "platform/programs.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/line.h"

extern char** environ;

namespace platform {

std::vector<std::string> split_command_tail(std::string_view tail) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < tail.size()) {
    while (i < tail.size() && (tail[i] == ' ' || tail[i] == '\t')) ++i;
    size_t j = i;
    while (j < tail.size() && tail[j] != ' ' && tail[j] != '\t') ++j;
    // Trailing blanks leave i and j both at the end, and this test then keeps an empty argument
    // out.
    if (j > i) out.emplace_back(tail.substr(i, j - i));
    i = j;
  }
  return out;
}

namespace {

class SystemPrograms final : public Programs {
 public:
  std::expected<int, SpawnError> run(const std::string& name, const std::vector<std::string>& args,
                                     ChildStdio stdio, const std::string& cwd) override {
    std::vector<char*> argv;
    // argv borrows the characters of name and args, so both must stay unchanged until the spawn
    // has returned.
    argv.push_back(const_cast<char*>(name.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    flush_all_lines();  // what the door sent goes before anything the program sends
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The caller's own descriptor is left as it is, so a closed one stays closed, not an error.
    if (stdio.in_fd > 0) {
      posix_spawn_file_actions_adddup2(&actions, stdio.in_fd, 0);
    } else if (stdio.in_fd < 0) {
      posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    }
    if (stdio.out_fd >= 0 && stdio.out_fd != 1) {
      posix_spawn_file_actions_adddup2(&actions, stdio.out_fd, 1);
    } else if (stdio.out_fd < 0) {
      posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    // The change happens in the child before the exec, so a relative name with a slash in it is
    // looked up from cwd, while the door's own directory stays as it is.
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    // The child starts with default signal handling, whatever the door ignores.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigdefault(&attr, &all);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    // Without these flags the signal set and mask above would be ignored, and the child would
    // inherit the door's ignored and blocked signals.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    pid_t pid = -1;
    int rc = posix_spawnp(&pid, name.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) return std::unexpected(SpawnError::NotStarted);

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
      if (errno != EINTR) return std::unexpected(SpawnError::NotStarted);
    }
    if (WIFEXITED(status)) {
      return WEXITSTATUS(status);
    }
    // A child killed by SIGKILL, signal 9, gives 137.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 255;
  }
};

}  // namespace

Programs& system_programs() {
  static SystemPrograms programs;
  return programs;
}

}  // namespace platform
