// scanlet: lists the FidoNet mail packets of the current directory.
#include <unistd.h>

#include <cstdlib>

#include "maildoor/core/flavour.h"
#include "platform/about.h"
#include "platform/screen/cp437.h"
#include "scanlet/console.h"
#include "scanlet/directory.h"
#include "scanlet/listing.h"

namespace {

constexpr std::string_view kHelp =
    "usage: scanlet [--help | --version]\n"
    "Lists the FidoNet mail packets (*.pkt, *.?ut) of the current directory, header by header\n"
    "and message by message, pausing page by page. When standard input is not a terminal every\n"
    "pause goes on by itself: scanlet </dev/null >listing.txt lists everything.\n"
    "NO_COLOR turns colours off. See scanlet(1).\n";

}  // namespace

int main(int argc, char** argv) {
  // When this yields a code, the run ends here with that code, before a terminal or the directory
  // is set up.
  if (auto code =
          platform::answer_about(argc, argv, false, "scanlet", maildoor::kDoorVersion, kHelp))
    return *code;
  scanlet::OutputOptions options;
  // Only the presence of the variable counts, so an empty NO_COLOR= also turns colours off.
  options.colour = std::getenv("NO_COLOR") == nullptr;
  options.utf8 = platform::locale_is_utf8();
  // Standard output alone decides this: with scanlet >listing.txt it is false even while keys
  // still come from a terminal.
  options.clear = isatty(STDOUT_FILENO) != 0;
  scanlet::TtyTerminal term(STDIN_FILENO, STDOUT_FILENO, options);
  scanlet::DiskPackets packets(".");
  int code = scanlet::run_scanlet(term, packets);
  // Runs before the return, with the listing's exit code kept aside in the meantime.
  term.finish();
  return code;
}
