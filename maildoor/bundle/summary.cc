/*
 * Lays out the report section by section and hands each piece to the sink as soon as it is made,
 * so the order of calls is the order of the text. Layouts use a bare "\n" and leave the conversion
 * to write(). Both list sections can be written whole or entry by entry; in the second form the
 * caller numbers the entries from 1 and gives the end call the last number used.
 */
#include "maildoor/bundle/summary.h"

#include <algorithm>

#include "maildoor/core/cformat.h"
#include "maildoor/core/fields.h"

namespace maildoor::bundle {

namespace {

constexpr char kCtrlZ = 0x1A;

// printf's "%s" reads a C string: a NUL inside the text ends it.
std::string c_text(std::string_view s) { return std::string(s.substr(0, s.find('\0'))); }

}  // namespace

void Summary::write(std::string_view text) {
  // As to_text_mode converts it, straight into the file's buffer.
  for (size_t at = 0; at < text.size();) {
    // With no LF left, find() gives npos and the minimum turns it into text.size(): the rest goes
    // out without a line end, and at becomes size + 1, which ends the loop.
    const size_t lf = std::min(text.find('\n', at), text.size());
    if (lf > at) out_.write(text.substr(at, lf - at));
    // A CR already before the LF is kept, so "b\r\n" comes out as "b\r\r\n".
    if (lf < text.size()) out_.write("\r\n");
    at = lf + 1;
  }
}

void Summary::write_line(std::string_view text) {
  // Mostly the line holds no LF of its own: it goes out with its CR LF in one write.
  if (text.find('\n') == std::string_view::npos) return out_.write_line(text);
  write(text);
  out_.write("\r\n");
}

void Summary::copy_bulletin(std::string_view raw) {
  // Line ends must be reduced to LF first, or write() would double the CR of each CR LF.
  std::string text = platform::from_text_mode(raw);
  std::erase(text, kCtrlZ);
  write(text);
}

void Summary::to_you_heading() { write("\n\nMessage(s) Addressed to You:\n\n"); }

std::string_view Summary::to_you_line(uint16_t number, int area, std::string_view tag,
                                      std::string_view from_name) {
  LineBuilder& t = line_.clear();
  t.put("Mesg# ").put_number(number).put(" in Group ").put_number(area).put(" (").put_left(tag);
  // The name is cut to 24 but padded to 25, so at least one blank follows even the longest.
  t.put(") From ").put_left(from_name.substr(0, 24), 25, 25);
  // Written before the CR LF is appended below, since write_line adds its own.
  write_line(t.view());
  // The screen's listing shows the same line with its CR LF.
  return t.put("\r\n").view();
}

void Summary::to_you_none() { write("\n"); }

void Summary::group_counts(std::span<const GroupCount> entries) {
  group_counts_heading();
  // Counted up before each call, so ordinals start at 1 and n ends as the count; an empty list
  // leaves 0 and needs no closing line end.
  unsigned n = 0;
  for (const GroupCount& e : entries) group_count_entry(e, ++n);
  group_counts_end(n);
}

void Summary::group_counts_heading() { write("\n\nNumber of messages available (by group)\n\n"); }

void Summary::group_count_entry(const GroupCount& e, unsigned ordinal) {
  // The widths are minimums: a tag over 16 characters is written whole and pushes the rest of its
  // line right.
  write(cformat("%3d in Group %2d %-16s", static_cast<int>(e.new_count), e.area,
                c_text(e.tag).c_str()));
  write(ordinal % 2 == 0 ? "\n" : "       ");
}

void Summary::group_counts_end(unsigned count) {
  if (count % 2 != 0) write("\n");
}

void Summary::default_groups(std::span<const std::string> tags) {
  default_groups_heading();
  unsigned n = 0;
  for (const std::string& t : tags) default_group_entry(t, ++n);
  default_groups_end(n);
}

void Summary::default_groups_heading() { write("\n\nDefault Message Groups\n\n"); }

void Summary::default_group_entry(std::string_view tag, unsigned ordinal) {
  // Here the precision also cuts the tag at 16, which keeps the four columns aligned.
  write(cformat("%-16.16s", c_text(tag).c_str()));
  write(ordinal % 4 == 0 ? "\n" : "   ");
}

void Summary::default_groups_end(unsigned count) {
  // Five tags leave the fifth alone on its line (5 % 4 = 1), still open after its three blanks.
  if (count % 4 != 0) write("\n");
}

void Summary::selected_heading() { write("\n\nMessages that you selected to read\n\n"); }

void Summary::selected_line(uint16_t number, std::string_view tag, std::string_view from_name,
                            std::string_view cleaned_subject) {
  LineBuilder& t = line_.clear();
  t.put_number_left(number, 5).put(' ').put_left(tag, 10, 10).put(" From: ");
  t.put_left(from_name, 22, 22).put(" Subj: ").put_left(cleaned_subject, 0, 25);
  write_line(t.view());
}

std::optional<std::string> read_bulletin(BundleFiles& files, bool ra_system,
                                         std::string_view system_dir) {
  // The test is for a result, not for text: an empty string read here still keeps the system
  // directory from being tried.
  if (auto here = files.read(kBulletinFile)) return here;
  if (!ra_system) return std::nullopt;
  return files.read(std::string(system_dir) + std::string(kBulletinFile));
}

}  // namespace maildoor::bundle
