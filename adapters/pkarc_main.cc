// PKARC a ARCHIVE PATTERN...: adds the files to an ARC archive with arc.
#include "adapters/archiver.h"
#include "maildoor/core/flavour.h"
#include "platform/about.h"

int main(int argc, char** argv) {
  // A code from here means the command line has been answered already, so the program ends before
  // any archiving.
  if (auto code = platform::answer_about(argc, argv, true, "PKARC", maildoor::kDoorVersion,
                                         "usage: PKARC a ARCHIVE PATTERN...\n"
                                         "The door's stand-in for the DOS ARC archiver: adds the "
                                         "files that match the DOS wildcards\n"
                                         "(any case) in the current directory to ARCHIVE (.ARC "
                                         "when it has no extension) with arc.\n"))
    return *code;
  // The "a" appears twice because .command is the word PKARC's caller must write, while .tool_args
  // go to arc. Unlike LHARC, no switches are listed.
  const adapters::ArchiverSpec archiver{
      .name = "PKARC",
      .usage = "usage: PKARC a ARCHIVE PATTERN...",
      .command = {"a"},
      .switches = {},
      .extension = ".ARC",
      .tool = "arc",
      .tool_args = {"a"},
  };
  // argv + 1 leaves out the program's own name.
  return adapters::run_archiver(archiver, {argv + 1, argv + argc});
}
