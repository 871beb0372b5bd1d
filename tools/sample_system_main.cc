// sample-system: writes a sample BBS system for a trial of the door, and prints the shell lines
// that run the door in it: eval "$(sample-system --dir /tmp/bbs)" && maildoor
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "tools/sample_messages.h"
#include "tools/sample_system.h"

namespace {

// The usage text: on standard output with exit 0 when asked for, else on standard error with 2.
int usage(bool asked = false) {
  std::fputs(
      "usage: sample-system --dir DIR [options]\n"
      "  Writes a sample BBS system under DIR (drive C:) and prints the shell lines that set the\n"
      "  door's environment and enter the node directory.\n"
      "  --seed N           the system made from N (default 1); the same seed, the same files\n"
      "  --ra               a RemoteAccess system (default: QuickBBS-style)\n"
      "  --ra250            a RemoteAccess 2.50 system as EleBBS keeps it, with a remote call at\n"
      "                     115200 bps on the door's standard input and output\n"
      "  --unix-paths       with --ra250: CONFIG.RA and RA name Unix paths, as EleBBS writes "
      "them,\n"
      "                     no drive map, and InDir the upload directory DIR/DVN\n"
      "  --local            a local call (the default)\n"
      "  --remote           a remote call on COM1 at 2400 bps\n"
      "  --baud N           a remote call at N bps\n"
      "  --messages N       a Hudson base of N messages, 0 to 65535 (default: a few per area)\n"
      "  --last-read N      the caller's last message read (default: a fifth of the base is new)\n"
      "  --caller \"F L\"     the caller's name\n"
      "  --sysop            the SysOp calls\n"
      "  --new-caller       the caller is new to the door (no record in DVN_CONF.SYS)\n"
      "  --detail           the caller's detail display (option D) is on\n"
      "  --sysop-out        the setup leaves the SysOp's bundle unpacked in C:\\OUT\\\n"
      "  --qwk              the setup offers QWK packets and the caller's switch for them is on\n"
      "  --door-users N     N more users in DVN_CONF.SYS\n"
      "  --setup LINE       one more line of DVNSETUP.CFG (may be repeated)\n"
      "  --help             this text\n"
      "Example: eval \"$(sample-system --dir /tmp/bbs)\" && maildoor\n",
      asked ? stdout : stderr);
  return asked ? 0 : 2;
}

// A decimal number of at most `max`, or nullopt.
std::optional<unsigned long> number(const char* v, unsigned long max) {
  // strtoul on its own would skip leading blanks and take a sign, turning "-1" into a huge number,
  // so the first character must be a digit. The null test covers an option given last on the line,
  // with no value after it.
  if (!v || *v < '0' || *v > '9') return std::nullopt;
  char* end = nullptr;
  // strtoul reports overflow only through errno and does not clear it on success, so a value left
  // by an earlier call would refuse a good number.
  errno = 0;
  unsigned long n = std::strtoul(v, &end, 10);
  // All of the text must be used up: "12x" stops at the x and is refused.
  if (*end != '\0' || errno != 0 || n > max) return std::nullopt;
  return n;
}

// Quotes a value for the shell.
std::string quoted(std::string_view s) {
  std::string out = "'";
  for (char c : s) {
    // Nothing can be escaped inside single quotes, so a quote in the text closes the string, adds
    // an escaped quote and opens it again: it's becomes 'it'\''s'.
    if (c == '\'')
      out += "'\\''";
    else
      out.push_back(c);
  }
  return out + "'";
}

}  // namespace

// Exit status 0 means the system was written (or help was asked for), 1 that writing it failed, 2
// that the arguments were wrong.
int main(int argc, char** argv) {
  std::string dir;
  sample::Options o;
  // Options take effect from left to right and a later one overrides: "--ra250 --local" ends as a
  // local call, "--local --ra250" as a remote one.
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    // Takes the next argument and moves i past it, so the loop does not read it again as an
    // option. At the end of the line it gives null and leaves i alone.
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (a == "--help") {
      return usage(true);
    } else if (a == "--dir") {
      const char* v = value();
      if (!v) return usage();
      dir = v;
    } else if (a == "--seed") {
      // The limit keeps the cast to 32 bits below from losing digits.
      auto n = number(value(), UINT32_MAX);
      if (!n) return usage();
      o.seed = static_cast<uint32_t>(*n);
    } else if (a == "--messages") {
      auto n = number(value(), sample::kMaxMessages);
      if (!n) return usage();
      o.messages = static_cast<int>(*n);
    } else if (a == "--last-read") {
      auto n = number(value(), 65535);
      if (!n) return usage();
      o.last_read = static_cast<int>(*n);
    } else if (a == "--baud") {
      auto n = number(value(), 115200);
      // Zero passes number() but is no speed, so it is refused here.
      if (!n || *n == 0) return usage();
      o.baud = static_cast<uint32_t>(*n);
      o.remote = true;
    } else if (a == "--door-users") {
      auto n = number(value(), 60000);
      if (!n) return usage();
      o.extra_door_users = static_cast<int>(*n);
    } else if (a == "--caller") {
      const char* v = value();
      // An empty name is refused, while --setup below accepts an empty line.
      if (!v || !*v) return usage();
      o.caller = v;
    } else if (a == "--setup") {
      const char* v = value();
      if (!v) return usage();
      o.setup_lines.emplace_back(v);
    } else if (a == "--ra") {
      o.ra = true;
    } else if (a == "--ra250") {
      // Sets the speed as well as the kind, so a --baud meant to change it must come after this
      // option.
      o.ra250 = true;
      o.remote = true;
      o.baud = 115200;
    } else if (a == "--unix-paths") {
      o.unix_paths = true;
    } else if (a == "--remote") {
      o.remote = true;
    } else if (a == "--local") {
      o.remote = false;
    } else if (a == "--sysop") {
      o.caller_is_sysop = true;
    } else if (a == "--new-caller") {
      o.new_caller = true;
    } else if (a == "--detail") {
      o.detail = true;
    } else if (a == "--sysop-out") {
      o.sysop_out = true;
    } else if (a == "--qwk") {
      o.qwk = true;
    } else {
      return usage();
    }
  }
  // Catches both a missing --dir and an empty one, before anything is written.
  if (dir.empty()) return usage();
  auto sys = sample::make_system(o);
  auto layout = sample::write_system(sys, dir);
  // The shell lines are printed only after the whole system is written, so on failure standard
  // output stays empty and eval has nothing to run.
  if (!layout) {
    std::fprintf(stderr, "sample-system: %s\n", layout.error().c_str());
    return 1;
  }
  // The lines run in the user's own shell, where a value exported by an earlier trial would still
  // be set; hence an explicit unset when this system needs none.
  if (layout->drives.empty())
    std::printf("unset MAILDOOR_DRIVES\n");
  else
    std::printf("export MAILDOOR_DRIVES=%s\n", quoted(layout->drives).c_str());
  if (o.ra || o.ra250)
    std::printf("export RA=%s\n", quoted(layout->ra).c_str());
  else
    std::printf("unset RA\n");
  std::printf("cd %s\n", quoted(layout->node).c_str());
  return 0;
}
