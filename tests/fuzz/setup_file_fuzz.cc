// DVNSETUP.CFG, the door's setup file, through every step that reads its settings.
#include "maildoor/bbsdata/setup_file.h"
#include "tests/fuzz/fuzz_input.h"

namespace {}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const bool ra_system = size > 0 && (data[0] & 1);
  maildoor::bbsdata::SetupSettings s;
  maildoor::SilentTalk out;
  maildoor::bbsdata::apply_setup_lines(s, fuzz::text_of(data, size), out);
  maildoor::bbsdata::finish_setup(s, ra_system, out);
  static maildoor::bbsdata::AreaTable areas;
  maildoor::bbsdata::name_netmail_area(s, areas);
  return 0;
}
