// PKARC a ARCHIVE PATTERN...: adds the files to an ARC archive with arc.
#include "adapters/archiver.h"

int main(int argc, char** argv) {
  const adapters::ArchiverSpec spec{
      .name = "PKARC",
      .usage = "usage: PKARC a ARCHIVE PATTERN...",
      .command = {"a"},
      .switches = {},
      .extension = ".ARC",
      .tool = "arc",
      .tool_args = {"a"},
  };
  return adapters::run_archiver(spec, {argv + 1, argv + argc});
}
