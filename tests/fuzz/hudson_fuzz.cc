// Hudson message base records, and message text on its way into the bundle: the line buffer and
// the control-line filter.
#include <cstdlib>

#include "formats/hudson.h"
#include "maildoor/bundle/bundle_output.h"
#include "maildoor/bundle/bundle_writer.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace maildoor::bundle;
  const auto b = fuzz::bytes_of(data, size);
  if (auto h = formats::decode_hudson_header(b.first(std::min(size, formats::kHudsonHeaderSize)))) {
    (void)formats::encode(*h);
    (void)cleaned_subject(h->subject);
    (void)date_text(h->post_date, h->post_time);
    (void)formats::names_match(formats::as_bytes(h->to_name), h->from_name);
    // The scans test headers where they lie: the view must read what decoding read.
    const formats::HudsonHeaderView v(b.first<formats::kHudsonHeaderSize>());
    if (!formats::names_match(v.to_name(), h->to_name) ||
        !formats::names_match(v.from_name(), h->from_name) || v.number() != h->number ||
        v.board() != h->board || v.attributes() != h->attributes)
      std::abort();
  }
  fuzz::each_record(b, formats::kHudsonToIndexSize, [](auto r) {
    if (auto e = formats::decode_hudson_to_index(r)) {
      (void)formats::is_marked_received(formats::as_bytes(e->name));
      formats::mark_read_by_door(*e);
      (void)formats::encode(*e);
    }
  });
  // The text as the message base gives it: 255-byte blocks, each with its length byte.
  for (const bool keep_pids : {false, true}) {
    MemorySink sink;
    TextLines lines(sink, keep_pids);
    fuzz::each_record(b, formats::kHudsonTextBlockSize, [&](auto r) {
      auto block = formats::decode_hudson_text_block(r);
      if (block) {
        size_t n = std::min<size_t>(block->length, block->text.size());
        lines.feed(std::string_view(reinterpret_cast<const char*>(block->text.data()), n));
      } else {
        lines.feed(std::string_view(reinterpret_cast<const char*>(r.data()), r.size()));
      }
    });
    lines.finish();
  }
  return 0;
}
