#include "maildoor/bundle/summary.h"

#include "maildoor/core/cformat.h"

namespace maildoor::bundle {

namespace {

constexpr char kCtrlZ = 0x1A;

// printf's "%s" reads a C string: a NUL inside the text ends it.
std::string c_text(std::string_view s) { return std::string(s.substr(0, s.find('\0'))); }

}  // namespace

void Summary::write(std::string_view text) { out_.write(platform::to_text_mode(text)); }

void Summary::copy_bulletin(std::string_view raw) {
  std::string text = platform::from_text_mode(raw);
  std::erase(text, kCtrlZ);
  write(text);
}

void Summary::to_you_heading() { write("\n\nMessage(s) Addressed to You:\n\n"); }

void Summary::to_you_line(uint16_t number, int area, std::string_view tag,
                          std::string_view from_name) {
  std::string from = c_text(from_name.substr(0, 24));
  write(cformat("Mesg# %u in Group %d (%s) From %-25.25s\n", number, area, c_text(tag).c_str(),
                from.c_str()));
}

void Summary::to_you_none() { write("\n"); }

void Summary::group_counts(std::span<const GroupCount> entries) {
  group_counts_heading();
  unsigned n = 0;
  for (const GroupCount& e : entries) group_count_entry(e, ++n);
  group_counts_end(n);
}

void Summary::group_counts_heading() { write("\n\nNumber of messages available (by group)\n\n"); }

void Summary::group_count_entry(const GroupCount& e, unsigned ordinal) {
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
  write(cformat("%-16.16s", c_text(tag).c_str()));
  write(ordinal % 4 == 0 ? "\n" : "   ");
}

void Summary::default_groups_end(unsigned count) {
  if (count % 4 != 0) write("\n");
}

void Summary::selected_heading() { write("\n\nMessages that you selected to read\n\n"); }

void Summary::selected_line(uint16_t number, std::string_view tag, std::string_view from_name,
                            std::string_view cleaned_subject) {
  write(cformat("%-5u %-10.10s From: %-22.22s Subj: %-.25s\n", number, c_text(tag).c_str(),
                c_text(from_name).c_str(), c_text(cleaned_subject).c_str()));
}

std::optional<std::string> read_bulletin(BundleFiles& files, bool ra_system,
                                         std::string_view system_dir) {
  if (auto here = files.read(kBulletinFile)) return here;
  if (!ra_system) return std::nullopt;
  return files.read(std::string(system_dir) + std::string(kBulletinFile));
}

}  // namespace maildoor::bundle
