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
};

struct Outcome {
  double seconds = 0;
  long max_rss_kib = 0;  // of the spawned process itself; see peak_rss_kib
  int exit_code = -1;    // -1: did not start or was killed
};

// Runs the child to its end. `while_running`, when given, is called in this process after the
// start and before the wait (to serve a line), and gets the start time in seconds.
Outcome run(const Child& c, const std::function<void(double)>& while_running = {});

// The child's own peak resident memory, taken by /usr/bin/time from a process of its own so that
// nothing of this one is counted (Linux keeps a process's peak across exec); -1 when it fails.
long peak_rss_kib(Child c, const std::string& scratch);

// Seconds on the monotonic clock.
double now();

// A set of measurements: median, minimum and maximum.
struct Spread {
  double median = 0, min = 0, max = 0;
};
Spread spread(std::vector<double> v);

}  // namespace bench
