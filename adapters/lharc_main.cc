// LHARC a -m ARCHIVE PATTERN...: adds the files to an LZH archive with jlha. The -m switch
// (no questions asked) changes nothing here: nothing is ever asked.
#include "adapters/archiver.h"

int main(int argc, char** argv) {
  const adapters::ArchiverSpec archiver{
      .name = "LHARC",
      .usage = "usage: LHARC a [-m] ARCHIVE PATTERN...",
      .command = {"a"},
      .switches = {"-m"},
      .extension = ".LZH",
      .tool = "jlha",
      .tool_args = {"a"},
  };
  return adapters::run_archiver(archiver, {argv + 1, argv + argc});
}
