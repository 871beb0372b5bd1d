// PKZIP -a ARCHIVE PATTERN...: adds the files to a zip archive with zip.
#include "adapters/archiver.h"
#include "maildoor/core/flavour.h"
#include "platform/about.h"

int main(int argc, char** argv) {
  if (auto code = platform::answer_about(argc, argv, true, "PKZIP", maildoor::kDoorVersion,
                                         "usage: PKZIP -a ARCHIVE PATTERN...\n"
                                         "The door's stand-in for the DOS zip archiver: adds the "
                                         "files that match the DOS wildcards\n"
                                         "(any case) in the current directory to ARCHIVE (.ZIP "
                                         "when it has no extension) with zip.\n"))
    return *code;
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
