// SUMMARY1.OMV, the plain-text report the reader shows first. It is written in DOS text mode:
// every "\n" handed to it reaches the file as CR LF. Its sections, in the order of writing:
//   1 the SysOp's bulletin (TARVO.BBS)
//   2 the new-uploads listing (written by the search through write())
//   3 the mail addressed to the caller, from the header scan
//   4 the messages available per area
//   5 the caller's default areas
//   6 the messages written into the bundle
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "maildoor/bundle/bundle_output.h"
#include "maildoor/core/fields.h"

namespace maildoor::bundle {

// One entry of the per-area counts: an area with a tag and new messages.
struct GroupCount {
  unsigned new_count = 0;
  int area = 0;
  std::string tag;
};

class Summary {
 public:
  explicit Summary(ByteSink& out) : out_(out) {}

  // Writes text as DOS text mode does.
  void write(std::string_view text);

  // Section 1: the bulletin file's raw bytes, read in text mode, every Ctrl-Z left out.
  void copy_bulletin(std::string_view raw);

  // Section 3.
  void to_you_heading();
  // One message addressed to the caller; from_name is shown with at most 24 characters. Gives
  // the line with CR LF, as the screen's listing shows it, valid until the next to_you_line or
  // selected_line.
  std::string_view to_you_line(uint16_t number, int area, std::string_view tag,
                               std::string_view from_name);
  // The whole section when no message was listed.
  void to_you_none();

  // Section 4, to be written only when a new message is available to the caller.
  void group_counts(std::span<const GroupCount> entries);
  void group_counts_heading();
  // Entry `ordinal` (1, 2, ...) of the list, with the blanks or line end that follow it.
  void group_count_entry(const GroupCount& entry, unsigned ordinal);
  // Ends the list after `count` entries: an odd count leaves a line to be ended.
  void group_counts_end(unsigned count);

  // Section 5, to be written only for a caller with saved default areas.
  void default_groups(std::span<const std::string> tags);
  void default_groups_heading();
  void default_group_entry(std::string_view tag, unsigned ordinal);
  void default_groups_end(unsigned count);

  // Section 6.
  void selected_heading();
  void selected_line(uint16_t number, std::string_view tag, std::string_view from_name,
                     std::string_view cleaned_subject);

  void close() { out_.close(); }
  bool failed() const { return out_.failed(); }

 private:
  ByteSink& out_;
  // Writes `text` and then a line's end, as write() does.
  void write_line(std::string_view text);

  LineBuilder line_;  // the line being put together
};

// The bulletin: TARVO.BBS in the current directory, else, on a RemoteAccess system, in the BBS
// system directory (given with its final backslash). nullopt when there is none.
std::optional<std::string> read_bulletin(BundleFiles& files, bool ra_system,
                                         std::string_view system_dir);

}  // namespace maildoor::bundle
