// PKARC a ARCHIVE PATTERN...: adds the files to an ARC archive with arc.
#include "adapters/archiver.h"

int main(int argc, char** argv) {
  const adapters::ArchiverSpec archiver{
      .name = "PKARC",
      .usage = "usage: PKARC a ARCHIVE PATTERN...",
      .command = {"a"},
      .switches = {},
      .extension = ".ARC",
      .tool = "arc",
      .tool_args = {"a"},
  };
  return adapters::run_archiver(archiver, {argv + 1, argv + argc});
}
