#include "maildoor/bundle/scan.h"

#include <algorithm>

#include "maildoor/core/cformat.h"
#include "maildoor/core/fields.h"

namespace maildoor::bundle {
namespace {

using maildoor::bundle::HeaderRead;
using maildoor::bundle::MessageBase;

constexpr size_t kFromFill = 24;

uint8_t upper(char c) {
  auto u = static_cast<uint8_t>(c);
  return (u >= 'a' && u <= 'z') ? static_cast<uint8_t>(u - 'a' + 'A') : u;
}

}  // namespace

bool from_names_caller(formats::Bytes from_name, std::string_view caller_name) {
  // Both names end at their last character as C strings do: past it a name has a NUL, and two
  // names that end together are equal.
  const size_t common = std::min(from_name.size(), caller_name.size());
  for (size_t k = 0; k < common; ++k) {
    const char a = static_cast<char>(from_name[k]);
    if (upper(a) != upper(caller_name[k])) return false;
    if (a == '\0') return true;
  }
  if (caller_name.size() <= from_name.size())
    return caller_name.size() == from_name.size() || from_name[common] == std::byte{0};
  // The caller's name goes on past the stored one: over the blank fill it must hold blanks, and
  // past the fill it must end.
  const size_t filled = std::max(from_name.size(), kFromFill);
  for (size_t k = common; k < caller_name.size(); ++k) {
    if (k >= filled) return caller_name[k] == '\0';
    if (caller_name[k] != ' ') return false;
  }
  return true;
}

namespace {

// The sender's name as the listing shows it: at most kFromFill characters, ending at a NUL.
std::string_view listed_from(formats::Bytes name, std::array<char, kFromFill>& buf) {
  size_t n = 0;
  for (std::byte b : name.first(std::min(name.size(), kFromFill))) {
    if (b == std::byte{0}) break;
    buf[n++] = static_cast<char>(b);
  }
  return std::string_view(buf.data(), n);
}

std::string_view area_tag(const bbsdata::AreaTable& areas, int board) {
  return in_area_table(board) ? std::string_view(areas[static_cast<size_t>(board)].tag)
                              : std::string_view();
}

bool area_open(const bbsdata::AreaTable& areas, int board) {
  return in_area_table(board) && areas[static_cast<size_t>(board)].open_areas;
}

// Skips headers numbered below `start_number` from the file position the caller chose, showing a
// dot every 40 headers. `dot_at_end` keeps the pack scan's habit of showing the dot before it
// notices the end. Returns true while a header is in hand. A start of 0 skips nothing, and the
// first header at the position is then taken in hand, so the walk never starts on a header left
// over from an earlier walk.
bool skip_to_start(MessageBase& base, uint16_t start_number, CallerTalk& console, bool dot_at_end) {
  uint16_t prev = 0;
  unsigned i = 0;
  bool in_hand = false;
  while (prev < start_number) {
    HeaderRead r = base.read_next();
    if (r != HeaderRead::ok) {
      if (dot_at_end && i % 40 == 0) console.send_text(".");
      return false;
    }
    if (i % 40 == 0) console.send_text(".");
    prev = base.current_view().number();
    ++i;
    in_hand = true;
  }
  if (!in_hand) return base.read_next() == HeaderRead::ok;
  return true;
}

// Whether the pack scan takes the message: every test must pass, so the cheap ones come first
// and the sender's name is compared last.
bool selected_for_pack(const formats::HudsonHeaderView& v, const bbsdata::AreaTable& areas,
                       const ScanCaller& caller, const PackScanStart& start) {
  if (v.number() < start.start_number && !start.start_changed) return false;
  if (v.deleted()) return false;
  const bool to_caller = formats::names_match(v.to_name(), caller.caller_name);
  if (!caller.sysop_record && v.is_private() && !to_caller) return false;
  // Mail to the caller is taken from an area that is not open when switch S allows it.
  if (!area_open(areas, v.board()) && !(caller.search_outside() && to_caller)) return false;
  return caller.pack_own() || !from_names_caller(v.from_name(), caller.caller_name);
}

void close_area(bbsdata::AreaEntry& e) {
  e.name.clear();
  e.tag.clear();
  e.new_count = 0;
  e.open_areas = false;
}

// The progress line after `lead` (a carriage return or nothing).
std::string progress(std::string_view lead, const PackScanResult& r) {
  LineBuilder t;
  t.put(lead).put(' ').put_number(static_cast<int>(r.scanned_count), 5).put("     ");
  t.put_number(static_cast<int>(r.packed_count), 3).put("     ");
  return std::string(t.put_number(static_cast<int>(r.to_you_count), 3).view());
}

}  // namespace

HeaderScanResult header_scan(MessageBase& base, bbsdata::AreaTable& areas, const ScanCaller& caller,
                             uint16_t start_number, Summary& summary, CallerTalk& console) {
  console.colour(37);
  console.send_text("\r\nOne moment please - Scanning message headers...");
  HeaderScanResult out;
  for (auto& e : areas) e.new_count = 0;

  if (start_number >= base.statistics().mark_number)
    base.seek_mark();
  else
    base.rewind();
  bool more = skip_to_start(base, start_number, console, false);
  out.resume_position = base.position();

  console.colour(36);
  for (unsigned i = 1; more; ++i) {
    const formats::HudsonHeaderView v = base.current_view();
    const bool is_new = v.number() >= start_number;
    if (is_new) {
      if (in_area_table(v.board())) ++areas[v.board()].new_count;
      ++out.total_new;
    }
    // The sender's name is tested only where it decides something: the caller's own mail is
    // not listed, and shows the dot that is due.
    const bool to_you = is_new && formats::names_match(v.to_name(), caller.caller_name);
    const bool dot_due = out.to_you_listed == 0 && i % 40 == 0;
    if ((to_you || dot_due) && from_names_caller(v.from_name(), caller.caller_name)) {
      if (dot_due) console.send_text(".");
    } else if (to_you) {
      if (out.to_you_listed == 0) {
        console.send_text("\r\n\nMessage(s) Addressed to You:\r\n\n");
        summary.to_you_heading();
        console.colour(33);
      }
      ++out.to_you_listed;
      std::array<char, kFromFill> from_text;
      const std::string_view from = listed_from(v.from_name(), from_text);
      std::string_view tag = area_tag(areas, v.board());
      // The listed line is the summary's line (the sender already cut to its 24 characters).
      console.send_text(summary.to_you_line(v.number(), v.board(), tag, from));
    }
    more = base.read_next() == HeaderRead::ok;
  }
  console.colour(31);

  if (out.to_you_listed == 0) {
    summary.to_you_none();
  } else {
    console.colour(37);
    console.send_text("\r\nPress ");
    console.colour(5);
    console.send_text("<ENTER>");
    console.colour(0);
    console.colour(1);
    console.send_text(" to Continue... ");
    (void)console.read_field(80);
    console.send_text("\r\n");
  }
  return out;
}

uint16_t area_check(bbsdata::AreaTable& areas, const ScanCaller& caller,
                    formats::DoorUserRecord& record, CallerTalk& console) {
  uint16_t available = 0;
  auto drop_default = [&](int a, const char* test) {
    auto& e = areas[static_cast<size_t>(a)];
    if (!e.default_selection) return;
    console.send_text(
        cformat("\r\n%s Fails Security Check: You no longer have access to group %d...", test, a));
    e.default_selection = false;
    formats::set_default_area(record, a, false);
  };
  for (int a = 1; a <= bbsdata::kAreaCount; ++a) {
    auto& e = areas[static_cast<size_t>(a)];
    bool flags_held = true;
    for (size_t g = 0; g < 4; ++g) {
      if ((e.read_flags[g] & ~caller.flags[g]) != 0) flags_held = false;
    }
    if (!flags_held) {
      drop_default(a, "FLAG");
      close_area(e);
      continue;
    }
    if (e.read_level <= caller.security_level || caller.caller_is_sysop || caller.sysop_record) {
      available = static_cast<uint16_t>(available + e.new_count);
      e.open_areas = true;
      continue;
    }
    drop_default(a, "LEVEL");
    close_area(e);
  }
  return available;
}

PackScanResult pack_scan(MessageBase& base, const bbsdata::AreaTable& areas,
                         const ScanCaller& caller, const PackScanStart& start, PacketWriter& writer,
                         CallerTalk& console) {
  base.rewind();
  console.colour(33);
  console.send_text("\r\nSkipping to first message...");
  if (start.start_number == start.first_start)
    base.seek(start.resume_position - static_cast<int64_t>(formats::kHudsonHeaderSize));
  else if (start.start_number >= base.statistics().mark_number)
    base.seek_mark();
  bool more = skip_to_start(base, start.start_number, console, true);

  PackScanResult r;
  const bool detail = caller.detail_switch() && (caller.baud > 2400 || caller.baud == 0);
  writer.start_scan(start.allowance, detail);
  if (!detail) {
    console.colour(37);
    console.send_text("\r\n");
    console.send_text("\n");
    console.send_text("Scanned  Select  To_You");
    console.colour(33);
    console.send_text("\r\n");
    console.send_text(progress("", r));
  }

  for (unsigned i = 1; more && r.packed_count < start.allowance; ++i) {
    ++r.scanned_count;
    const formats::HudsonHeaderView v = base.current_view();
    if (selected_for_pack(v, areas, caller, start)) {
      // A message whose text cannot be read stays unread in the base for a later pack.
      if (auto text = base.read_text()) {
        const formats::HudsonHeader& h = base.current();
        if (auto high = writer.write_message(h, area_tag(areas, h.board), r.scanned_count, *text))
          base.set_high_number(*high);
        r.packed_count = writer.packed_count();
        r.to_you_count = writer.to_you_count();
        // A mark that cannot be noted leaves the message unread for a later pack.
        if (!base.note_read(caller.caller_name)) ++r.unmarked_count;
      }
    }

    more = base.read_next() == HeaderRead::ok;
    if (!detail && i % 20 == 0) console.send_text(progress("\r", r));
  }
  if (!detail && r.packed_count > 0) console.send_text(progress("\r", r));
  return r;
}

}  // namespace maildoor::bundle
