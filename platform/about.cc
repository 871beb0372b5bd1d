/*
 * Looks through the command line for a help or version request and, if there is one, writes the
 * answer to standard output and yields an exit code. The scan goes from left to right and stops at
 * the first match or at a bare "--". Without a request nothing is written.
 */
#include "platform/about.h"

#include <cstdio>
#include <string>

namespace platform {

AboutRequest about_request(int argc, const char* const* argv, bool sole_only) {
  // argc counts the program's name too, so 2 means a single argument.
  if (sole_only && argc != 2) return AboutRequest::none;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--help") return AboutRequest::help;
    if (a == "--version") return AboutRequest::version;
    // Whatever follows "--" is an operand, not an option.
    if (a == "--") break;
  }
  return AboutRequest::none;
}

std::string version_line(std::string_view program, std::string_view version) {
  return std::string(program) + " (omvkit) " + std::string(version) + "\n";
}

std::optional<int> answer_about(int argc, const char* const* argv, bool sole_only,
                                std::string_view program, std::string_view version,
                                std::string_view help) {
  std::string text;
  switch (about_request(argc, argv, sole_only)) {
    case AboutRequest::none:
      return std::nullopt;
    case AboutRequest::help:
      text = help;
      break;
    case AboutRequest::version:
      text = version_line(program, version);
      break;
  }
  // fwrite may only fill the buffer, so an error can first show in the flush, which stands left of
  // && to run even after a short write.
  bool ok = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  // A full disk or a closed pipe is a failure, not a quiet success.
  ok = std::fflush(stdout) == 0 && ok;
  return ok ? 0 : 1;
}

}  // namespace platform
