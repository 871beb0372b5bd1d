/*
 * Counts each selected message, sends the caller a progress line and adds the message to the
 * summary; start() comes first, as it sets the allowance and display mode.
 */
#include "maildoor/bundle/packet_writer.h"

#include <span>

namespace maildoor::bundle {

void PackTally::start(unsigned allowance, bool detail) {
  allowance_ = allowance;
  detail_ = detail;
  packed_count_ = 0;
  to_you_count_ = 0;
}

bool PackTally::count(const formats::HudsonHeader& h, std::string_view area_tag,
                      unsigned scanned_count, std::string_view subject) {
  ++packed_count_;
  const bool to_caller = formats::names_match(std::as_bytes(std::span(h.to_name)), caller_name_);
  if (to_caller) ++to_you_count_;
  // The name is cut at a NUL where it is put, as a C string.
  const std::string_view from = h.from_name;
  LineBuilder& t = line_;
  if (detail_) {
    t.clear().put("\r\nMesg ").put_number(h.number).put(" From: ").put_left(from, 25, 25);
    t.put(" Subject: ").put_left(subject, 0, 25);
    send_(t.view());
  } else if (packed_count_ % 5 == 0 || to_caller) {
    // The carriage return has no line feed, so the counters redraw in place: at messages 5, 10 and
    // 15, and whenever a message is to the caller.
    t.clear().put("\r ").put_number(scanned_count, 5).put("     ").put_number(packed_count_, 3);
    t.put("     ").put_number(to_you_count_, 3);
    send_(t.view());
  }
  summary_.selected_line(h.number, area_tag, from, subject);
  return to_caller;
}

}  // namespace maildoor::bundle
