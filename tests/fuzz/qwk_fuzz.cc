// QWK records and message text on its way into a QWK packet: header blocks, index records with
// their Microsoft binary block numbers, a reply's first block, and the Hudson text converted to
// the packet's lines.
#include <cstdlib>

#include "formats/qwk.h"
#include "formats/qwk_packet.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto b = fuzz::bytes_of(data, size);
  fuzz::each_record(b, formats::kQwkBlockSize, [](auto r) {
    if (auto h = formats::decode_qwk_header(r)) {
      // What was decoded encodes to a block that decodes the same.
      auto again = formats::decode_qwk_header(formats::encode(*h));
      if (!again || again->to != h->to || again->conference != h->conference ||
          again->blocks != h->blocks)
        std::abort();
      (void)formats::qwk_number(h->number);
      (void)formats::qwk_number(h->blocks);
    }
    (void)formats::rep_bbsid(r);
  });
  fuzz::each_record(b, formats::kQwkIndexSize, [](auto r) {
    if (auto e = formats::decode_qwk_index(r)) {
      if (e->block >= (1u << 24)) return;
      auto back = formats::decode_qwk_index(formats::encode(*e));
      if (!back || back->block != e->block) std::abort();
    }
  });
  // The converted text never holds a line end of the message base, and every line is ended.
  const std::string text = formats::qwk_text(fuzz::text_of(data, size));
  for (char c : text)
    if (c == '\r' || c == '\n' || c == '\0' || c == '\x8D') std::abort();
  if (!text.empty() && static_cast<uint8_t>(text.back()) != formats::kQwkLineEnd) std::abort();
  const std::string_view s = fuzz::text_of(data, size);
  (void)formats::qwk_extended_lines(s.substr(0, size / 3), s.substr(size / 3, size / 3),
                                    s.substr(2 * (size / 3)));
  return 0;
}
