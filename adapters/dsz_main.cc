// DSZ: sends or receives a file on standard input and output with lrzsz. Nothing is written to
// standard output, which is the caller's line; messages go to standard error.
#include <cstdio>

#include "adapters/dsz.h"
#include "platform/programs.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  auto t = adapters::plan_transfer(args, platform::DosPaths::from_environment());
  if (!t) {
    std::fprintf(stderr, "%s\n", adapters::kDszUsage);
    return 2;
  }
  if (t->receive) return adapters::receive(*t, platform::system_programs(), stderr);
  // The line is this program's own standard input and output.
  auto rc = platform::system_programs().run(t->program, t->args, {0, 1});
  if (!rc) {
    std::fprintf(stderr, "DSZ: cannot start %s\n", t->program.c_str());
    return 1;
  }
  return *rc;
}
