// DSZ: sends or receives a file on standard input and output with lrzsz. Nothing is written to
// standard output, which is the caller's line; messages go to standard error.
#include <cstdio>

#include "adapters/dsz.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  auto t =
      adapters::plan_transfer(args, adapters::drives_from_environment(), adapters::current_dir());
  if (!t) {
    std::fprintf(stderr, "%s\n", adapters::kDszUsage);
    return 2;
  }
  auto rc = adapters::run_program(t->program, t->args);
  if (!rc) {
    std::fprintf(stderr, "DSZ: cannot start %s\n", t->program.c_str());
    return 1;
  }
  return *rc;
}
