// scanlet: lists the FidoNet mail packets of the current directory.
#include <unistd.h>

#include <cstdlib>

#include "platform/cp437.h"
#include "scanlet/console.h"
#include "scanlet/directory.h"
#include "scanlet/listing.h"

int main() {
  scanlet::OutputOptions options;
  options.colour = std::getenv("NO_COLOR") == nullptr;
  options.utf8 = platform::locale_is_utf8();
  options.clear = isatty(STDOUT_FILENO) != 0;
  scanlet::TtyTerminal term(STDIN_FILENO, STDOUT_FILENO, options);
  scanlet::DiskPackets packets(".");
  int code = scanlet::run_scanlet(term, packets);
  term.finish();
  return code;
}
