// PKZIP -a ARCHIVE PATTERN...: adds the files to a zip archive with zip.
#include "adapters/archiver.h"

int main(int argc, char** argv) {
  const adapters::ArchiverSpec archiver{
      .name = "PKZIP",
      .usage = "usage: PKZIP -a ARCHIVE PATTERN...",
      .command = {"-a"},
      .switches = {},
      .extension = ".ZIP",
      .tool = "zip",
      .tool_args = {"-q", "-j", "-nw"},  // names are taken as written, never as patterns
  };
  return adapters::run_archiver(archiver, {argv + 1, argv + argc});
}
