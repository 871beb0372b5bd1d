// sample-system: writes a sample BBS system for a trial of the door, and prints the shell lines
// that run the door in it: eval "$(sample-system --dir /tmp/bbs)" && maildoor
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tools/sample_messages.h"
#include "tools/sample_system.h"

namespace {

int usage() {
  std::fputs(
      "usage: sample-system --dir DIR [--seed N] [--ra] [--local|--remote] [--caller \"FIRST "
      "LAST\"]\n"
      "  Writes a sample BBS system with a message base under DIR (drive C:) and prints the shell "
      "lines that\n"
      "  set the door's environment and enter the node directory.\n",
      stderr);
  return 2;
}

// Quotes a value for the shell.
std::string quoted(std::string_view s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'')
      out += "'\\''";
    else
      out.push_back(c);
  }
  return out + "'";
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir, caller;
  uint32_t seed = 1;
  bool ra = false, remote = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (a == "--dir") {
      const char* v = value();
      if (!v) return usage();
      dir = v;
    } else if (a == "--seed") {
      const char* v = value();
      if (!v) return usage();
      char* end = nullptr;
      unsigned long n = std::strtoul(v, &end, 10);
      if (*v == '\0' || *end != '\0') return usage();
      seed = static_cast<uint32_t>(n);
    } else if (a == "--caller") {
      const char* v = value();
      if (!v) return usage();
      caller = v;
    } else if (a == "--ra") {
      ra = true;
    } else if (a == "--remote") {
      remote = true;
    } else if (a == "--local") {
      remote = false;
    } else {
      return usage();
    }
  }
  if (dir.empty()) return usage();
  auto sys = sample::make_system(seed, ra, remote);
  if (!caller.empty()) sys.users[sys.caller].name = caller;
  sys.extras.push_back(sample::hudson_base(sample::make_messages(seed, sys)));
  auto layout = sample::write_system(sys, dir);
  if (!layout) {
    std::fprintf(stderr, "sample-system: %s\n", layout.error().c_str());
    return 1;
  }
  std::printf("export MAILDOOR_DRIVES=%s\n", quoted(layout->drives).c_str());
  if (ra)
    std::printf("export RA=%s\n", quoted(layout->ra).c_str());
  else
    std::printf("unset RA\n");
  std::printf("cd %s\n", quoted(layout->node).c_str());
  return 0;
}
