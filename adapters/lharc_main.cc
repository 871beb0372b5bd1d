// LHARC a -m ARCHIVE PATTERN...: adds the files to an LZH archive with jlha. The -m switch
// (no questions asked) changes nothing here: nothing is ever asked.
#include "adapters/archiver.h"
#include "maildoor/core/flavour.h"
#include "platform/about.h"

int main(int argc, char** argv) {
  if (auto code = platform::answer_about(argc, argv, true, "LHARC", maildoor::kDoorVersion,
                                         "usage: LHARC a [-m] ARCHIVE PATTERN...\n"
                                         "The door's stand-in for the DOS LZH archiver: adds the "
                                         "files that match the DOS wildcards\n"
                                         "(any case) in the current directory to ARCHIVE (.LZH "
                                         "when it has no extension) with jlha.\n"))
    return *code;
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
