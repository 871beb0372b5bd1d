// FLSEARCH.DVN, the SysOp's list of file areas for the new-uploads search.
#include "maildoor/files/flsearch.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (const auto& entry : maildoor::files::read_area_list(fuzz::text_of(data, size))) {
    auto area = maildoor::files::to_file_area(entry);
    if (!area) (void)maildoor::files::describe(area.error(), entry);
  }
  return 0;
}
