// AREAS.BBS lines and the names and tags completed from them.
#include "maildoor/bbsdata/area_table.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static maildoor::bbsdata::AreaTable areas;
  maildoor::bbsdata::clear_names(areas);
  maildoor::bbsdata::clear_tags(areas);
  // A name for some areas so that completing goes both ways.
  for (int a = 1; a <= maildoor::bbsdata::kAreaCount; a += 7)
    areas[a].name = "Local Area " + std::to_string(a);
  maildoor::bbsdata::apply_area_tags(areas, fuzz::text_of(data, size));
  maildoor::bbsdata::complete_names_and_tags(areas);
  for (const auto& e : areas) {
    if (e.name.size() > maildoor::bbsdata::kAreaNameMax ||
        e.tag.size() > maildoor::bbsdata::kAreaTagMax)
      __builtin_trap();
  }
  return 0;
}
