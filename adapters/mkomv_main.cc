// mkomv: the stand-in for the SysOp's reply importer. The door runs it in its own directory, so
// the upload directory comes from MKOMV_INDIR (a DOS path, set by the SysOp to the door's
// InDir), else the door's default "\DVN". It lists the reply mailbags there, touches nothing,
// and exits 0.
#include <cstdio>
#include <cstdlib>

#include "adapters/mkomv.h"
#include "maildoor/core/flavour.h"
#include "platform/about.h"

int main(int argc, char** argv) {
  if (auto code = platform::answer_about(
          argc, argv, true, "mkomv", maildoor::kDoorVersion,
          "usage: mkomv\n"
          "The stand-in for the SysOp's reply importer: lists the reply mailbags in the upload\n"
          "directory (MKOMV_INDIR, a DOS path, else \\DVN) and exits 0; it changes nothing.\n"))
    return *code;
  if (argc > 1) {
    std::fprintf(stderr, "usage: mkomv\n");
    return 2;
  }
  const char* indir = std::getenv("MKOMV_INDIR");
  std::string_view dir = indir && *indir ? indir : adapters::kDefaultInDir;
  std::string report = adapters::mailbag_report(dir, platform::DosPaths::from_environment());
  std::fputs(report.c_str(), stdout);
  return 0;
}
