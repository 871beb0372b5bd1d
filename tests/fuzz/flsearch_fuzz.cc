// FLSEARCH.DVN, the SysOp's list of file areas for the new-uploads search.
#include "maildoor/menus/flsearch.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (const auto& entry : maildoor::menus::read_area_list(fuzz::text_of(data, size))) {
    auto area = maildoor::menus::to_file_area(entry);
    if (!area) (void)maildoor::menus::describe(area.error(), entry);
  }
  return 0;
}
