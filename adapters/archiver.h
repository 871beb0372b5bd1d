// The archiver adapters: DOS archiver command lines carried out by packaged Linux archivers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace adapters {

struct ArchiverSpec {
  std::string_view name;                   // the DOS program's name, for messages
  std::string_view usage;                  // its one-line usage
  std::vector<std::string_view> command;   // the words that begin its command line
  std::vector<std::string_view> switches;  // words that may follow them and change nothing here
  std::string_view extension;              // given to an archive named without one
  std::string tool;                        // the Linux archiver
  std::vector<std::string> tool_args;      // its arguments before the archive
};

// Carries out `args` (argv[1..]) and returns the exit status: 0 only when the archive was
// written with every file the patterns found; 2 for a command line it does not take.
int run_archiver(const ArchiverSpec& archiver, const std::vector<std::string>& args);

}  // namespace adapters
