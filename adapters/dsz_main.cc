// DSZ: sends or receives a file on standard input and output with lrzsz. Nothing is written to
// standard output, which is the caller's line; messages go to standard error.
#include <cstdio>

#include "adapters/dsz.h"
#include "maildoor/core/flavour.h"
#include "platform/about.h"
#include "platform/programs/programs.h"

int main(int argc, char** argv) {
  const std::string help =
      std::string(adapters::kDszUsage) +
      "\nThe door's stand-in for the DOS transfer program: sends or receives on standard input\n"
      "and output with lrzsz (sz, sx, sb, rz, rx, rb); restrict keeps uploads in the current\n"
      "directory (rz --restricted).\n";
  if (auto code = platform::answer_about(argc, argv, true, "DSZ", maildoor::kDoorVersion, help))
    return *code;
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
