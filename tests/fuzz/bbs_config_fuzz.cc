// CONFIG.RA, MESSAGES.RA, CONFIG.BBS and its area records, as read from the BBS's files.
#include "formats/bbs_config.h"
#include "tests/fuzz/fuzz_input.h"

// Hands the same bytes to four decoders, whole for the configurations and in record-sized pieces
// for the areas, and re-encodes what decodes; results are dropped, so only a crash counts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto b = fuzz::bytes_of(data, size);
  auto ra = formats::decode_ra_config(b);
  for (size_t k = 0; k < 64; ++k) (void)formats::ra_address(ra, k);
  (void)formats::encode(ra);
  auto bbs = formats::decode_bbs_config(b);
  (void)formats::encode(bbs);
  fuzz::each_record(b, formats::kRaMessageAreaSize, [](auto r) {
    // A refused piece is skipped and the next one still tried.
    if (auto a = formats::decode_ra_message_area(r)) (void)formats::encode(*a);
  });
  fuzz::each_record(b, formats::kBbsAreaSize, [](auto r) {
    if (auto a = formats::decode_bbs_area(r)) (void)formats::encode(*a);
  });
  return 0;
}
