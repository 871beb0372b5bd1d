/*
 * Lists the files in the SysOp's areas dated on or after the day of the caller's last call.
 * list_new_uploads reads the area list and hands it to a Search made for that one call, which
 * prints the headings, drops faulty or too-high entries and walks the catalogue of each area left.
 * A catalogue line counts once its file is found in the directory, which also supplies the size
 * and date. The screen and the summary get different wording and line ends.
 */
#include "maildoor/files/new_uploads.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "maildoor/files/files_bbs.h"
#include "maildoor/files/flsearch.h"

namespace maildoor::files {

namespace {

constexpr size_t kRingSlots = 5;
constexpr size_t kRingSlotSize = 150;
constexpr size_t kRingLineWidth = 77;  // wider ring lines are cut and given a line end

// A number read from `pos` up to the first character that is not a digit.
int number_at(std::string_view s, size_t pos) {
  // The bound on n stops a long run of digits: the last step starts from at most 99999, so the int
  // cannot overflow. With no digit at pos, or pos past the end, the result is 0.
  int n = 0;
  for (size_t i = pos; i < s.size() && s[i] >= '0' && s[i] <= '9' && n < 100000; ++i) {
    n = n * 10 + (s[i] - '0');
  }
  return n;
}

// The format must hold three %d, filled in the order month, day, year.
std::string date_text(const char* format, const LastCallDate& d) {
  std::array<char, 200> buf{};
  std::snprintf(buf.data(), buf.size(), format, d.month, d.day, d.year);
  return buf.data();
}

// Holds references to the caller's arguments, so an object must not outlive the call that made it.
class Search {
 public:
  Search(const NewUploadsInput& in, const platform::DosPaths& paths, CallerTalk& talk,
         const TextOut& summary)
      : in_(in),
        paths_(paths),
        talk_(talk),
        summary_(summary),
        since_(parse_last_call_date(in.last_call_date)) {}

  void run(std::string_view list) {
    headings();
    int eligible = 0;
    for (const AreaListEntry& entry : read_area_list(list)) {
      auto area = to_file_area(entry);
      if (!area) {
        local(describe(area.error(), entry));
        continue;
      }
      if (area->level > in_.security_level) continue;
      // Counted before the catalogue is looked for, so a permitted area with a missing directory
      // still prevents the "Sorry!" text.
      ++eligible;
      search_area(*area);
    }
    if (eligible == 0) {
      colour(35);
      screen("\nSorry!  No eligible file area sub-directories were found.\n\n\r");
      summary("Sorry!  No eligible file download sub-directories were found.\n\n");
    }
  }

 private:
  void screen(std::string_view t) const { talk_.send_text(t); }
  void summary(std::string_view t) const { summary_(t); }
  void local(std::string_view t) const { talk_.local_print(t); }
  void colour(int code) const {
    if (in_.ansi) screen("\x1b[" + std::to_string(code) + "m");
  }

  void headings() {
    colour(35);
    screen(date_text(
        "\r\nSearching for New Uploads Since %d/%d/%d in Eligible Download Areas...\r\n", since_));
    screen("           -=> hit");
    if (in_.ansi) {
      screen(" ");
      colour(30);
      colour(5);
      colour(47);
    }
    screen(" <F6> ");
    if (in_.ansi) {
      // Code 0 ends the blink and background of the key label. It must come before 1 and 35, which
      // it would undo.
      colour(0);
      colour(1);
      colour(35);
      screen(" ");
    }
    screen("to view in OMV <=-\r\n\n");
    summary(date_text("\n\nNew Files Uploaded since you logged on %d/%d/%d\n", since_));
  }

  void search_area(const FileArea& area) {
    colour(34);
    screen("Searching File Area ");
    colour(31);
    screen("\"" + area.name + "\"");
    summary("\n\r-=> New Uploads in File Area \"" + area.name + "\":\n\r");
    // Show mode ends the heading line here because listings follow; otherwise the line stays open
    // for the progress dots and is ended on both ways out.
    if (in_.show_files) screen("\r\n");
    colour(33);

    std::string catalogue = area.directory + "\\" + std::string(kCatalogueFile);
    auto host = paths_.find(catalogue);
    // A catalogue that is not found and one that will not open take the same path: the area keeps
    // its bare heading.
    auto file = host ? platform::File::open_read(*host)
                     : std::expected<platform::File, platform::FileError>(
                           std::unexpected(platform::FileError::NotFound));
    if (!file) {
      if (!in_.show_files) screen("\r\n");
      return;
    }

    CatalogueReader reader(std::move(*file));
    std::array<std::string, kRingSlots> ring;
    size_t found = 0;
    size_t fresh = 0;
    while (auto line = reader.next()) {
      auto entry = parse_catalogue_line(*line);
      if (!entry) continue;
      auto hit = look_up_file(paths_, area.directory + "\\" + entry->file_name);
      if (!hit) continue;

      std::string listing =
          listing_line(entry->name_field, hit->size, hit->dos_date, entry->description);
      // From the sixth file on, a listing overwrites the oldest one: with found at 5 it goes to
      // slot 0.
      ring[found % kRingSlots] = listing.substr(0, kRingSlotSize - 1);
      ++found;
      if (!in_.show_files && found % 10 == 0) screen(".");

      if (is_new(hit->dos_date)) {
        summary(listing);
        if (in_.show_files) screen(listing + "\r");
        ++fresh;
      }
    }

    if (fresh == 0 && found > 0) {
      colour(32);
      if (!in_.new_only) {
        if (in_.show_files) screen("  ***None Found*** Latest Files are:\r\n");
        summary("      -=> No New Uploads Found <=- Latest Files are:\n\r");
        colour(33);
        // Slots are read by position, not by age; the bound keeps slots that were never filled out
        // of the listing.
        for (size_t s = 0; s < std::min(found, kRingSlots); ++s) {
          const std::string& line = ring[s];
          // 77 characters plus a line feed make 78, so such a line already takes the other branch,
          // where CR LF replaces its line feed.
          if (line.size() < kRingLineWidth + 1) {
            summary(line);
          } else {
            summary(line.substr(0, kRingLineWidth) + "\r\n");
          }
          if (in_.show_files) screen(line + "\r");
        }
      } else {
        if (in_.show_files) screen("  ***None Found***\r\n");
        summary("      -=> No New Uploads Found <=-\n\r");
      }
    }
    if (!in_.show_files) screen("\r\n");
  }

  bool is_new(uint16_t dos_date) const {
    int day = dos_date & 0x1F;
    int month = (dos_date >> 5) & 0x0F;
    int year = 1980 + (dos_date >> 9);
    // 31 * month + day orders the days of a year: March 31 gives 124, April 1 gives 125. The DOS
    // date has no time of day, so a file from the day of the call counts as new.
    return year > since_.year || (year == since_.year && 31 * month + day >= since_.key());
  }

  const NewUploadsInput& in_;
  const platform::DosPaths& paths_;
  CallerTalk& talk_;
  const TextOut& summary_;
  LastCallDate since_;
};

}  // namespace

LastCallDate parse_last_call_date(std::string_view text) {
  // The door reads a copy of the eight characters with "/" at the 3rd and 6th.
  std::string copy(text.substr(0, 8));
  // The forced slashes stop number_at, so month and day have at most two digits each.
  if (copy.size() > 2) copy[2] = '/';
  if (copy.size() > 5) copy[5] = '/';
  LastCallDate d;
  d.month = number_at(copy, 0);
  d.day = number_at(copy, 3);
  int yy = number_at(copy, 6);
  d.year = yy <= 80 ? 2000 + yy : 1900 + yy;
  return d;
}

void list_new_uploads(const NewUploadsInput& in, const platform::DosPaths& paths, CallerTalk& talk,
                      const TextOut& summary) {
  // Both returns below come before any heading is printed, so a missing or unreadable list leaves
  // no trace on either sink.
  auto host = paths.find(kAreaListFile);
  if (!host && in.ra_system) host = paths.find(in.system_dir + std::string(kAreaListFile));
  if (!host) return;
  auto bytes = platform::read_file(*host);
  if (!bytes) return;
  std::string list;
  list.reserve(bytes->size());
  for (std::byte b : *bytes) list.push_back(static_cast<char>(b));
  Search(in, paths, talk, summary).run(list);
}

}  // namespace maildoor::files
