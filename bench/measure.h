// Running a program and taking its figures: wall time, peak resident memory, exit status.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace bench {

struct Child {
  std::vector<std::string> argv;                         // argv[0] looked up through PATH
  std::vector<std::pair<std::string, std::string>> env;  // set for the child
  std::vector<std::string> unset_env;                    // removed for the child
  std::string cwd;                                       // empty: this one
  std::string stdin_path = "/dev/null";
  std::string stdout_path = "/dev/null";
  std::string stderr_path;  // empty: this one's
  int line_fd = -1;         // when set, the child gets it as descriptor 3
  int stdout_fd = -1;       // when set, the child's standard output instead of stdout_path
};

struct Outcome {
  double seconds = 0;      // wall clock, from the start to the end
  double cpu_seconds = 0;  // the processor time it took, user and system
  int exit_code = -1;      // -1: did not start or was killed
};

// Runs the child to its end. `while_running`, when given, is called in this process after the
// start and before the wait (to serve a line), and gets the start time in seconds.
Outcome run(const Child& c, const std::function<void(double)>& while_running = {});

// Starts all the children at once and waits for the last: the time from the first start to the
// last end, and each one's exit status.
struct Together {
  double seconds = 0;
  std::vector<int> exit_codes;
};
Together run_together(const std::vector<Child>& children);

// The child's memory as its last moment shows it, taken at its exit (ptrace's exit stop): the
// peak resident set (VmHWM) and its own written pages still mapped then (Private_Dirty: heap,
// stack, data, relocated tables; clean pages of files are left out, since they are the page
// cache's and shared with every other process that maps them); both -1 when not taken.
struct Memory {
  long peak_kib = -1;
  long private_kib = -1;
  int exit_code = -1;
};
Memory memory_at_exit(const Child& c);

// Seconds on the monotonic clock.
double now();

// A set of measurements: median, minimum and maximum.
struct Spread {
  double median = 0, min = 0, max = 0;
  double q1 = 0, q3 = 0;  // the quartiles
};
Spread spread(std::vector<double> v);

}  // namespace bench
