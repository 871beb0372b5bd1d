// The door's drop file, as the BBS leaves it for every call.
#include "maildoor/call/call_info.h"
#include "maildoor/call/drop_file.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto drop = maildoor::parse_drop_file(fuzz::bytes_of(data, size));
  if (drop) {
    maildoor::CallFacts call;
    maildoor::apply_drop_file(*drop, call);
  }
  (void)maildoor::name_from_line(fuzz::text_of(data, size));
  return 0;
}
