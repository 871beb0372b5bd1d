// DVN_CONF.SYS, the door's own user records.
#include "formats/door_user.h"
#include "tests/fuzz/fuzz_input.h"

// Runs the encoder and the accessors on each record that decodes; results are dropped, so only a
// crash counts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::each_record(fuzz::bytes_of(data, size), formats::kDoorUserSize, [](auto r) {
    auto u = formats::decode_door_user(r);
    // Leaves the lambda for this piece only; later pieces still run.
    if (!u) return;
    (void)formats::encode(*u);
    (void)formats::packer(*u);
    (void)formats::protocol(*u);
    (void)formats::has_saved_defaults(*u);
    for (int p = 0; p <= 207; ++p) (void)formats::area_position(*u, p);
    // Tries -1 and 0 as area numbers too.
    for (int a = -1; a <= 201; ++a) (void)formats::is_default_area(*u, a);
  });
  return 0;
}
