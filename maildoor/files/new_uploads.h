// The new-uploads search: once a call, while the bundle is prepared, the files uploaded to the
// SysOp's file areas since the caller's previous call are listed into the summary file, with a
// progress display (or, in show mode, the whole list) on the screen.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "maildoor/core/caller_talk.h"
#include "platform/files/dos_paths.h"

namespace maildoor::files {

// The previous-call date as the search reads it from the "MM-DD-YY" text.
struct LastCallDate {
  int month = 0;
  int day = 0;
  int year = 0;  // full: a two-digit year of 80 or less is 2000 plus it, above 80 1900 plus it
  int key() const { return 31 * month + day; }
};

// Reads the eight characters of the last-call date field; a number that is not there is 0.
LastCallDate parse_last_call_date(std::string_view text);

struct NewUploadsInput {
  uint16_t security_level = 0;
  std::string last_call_date;  // the eight characters after the field's length byte
  bool show_files = false;     // SHOWFILES: the whole listing goes to the screen too
  bool new_only = false;       // New Only: no latest files when nothing is new
  bool ansi = false;           // colour commands go to the screen
  bool ra_system = false;      // the area list may come from the BBS system directory
  std::string system_dir;      // the BBS system directory, ending with a backslash
};

using TextOut = std::function<void(std::string_view)>;

// Lists the new uploads of every area of FLSEARCH.DVN that the caller's level may see; a
// missing area list makes the search silent, and no failure here stops the door.
// The listing goes to the caller and the screen and to `summary` (the summary file, which writes
// every "\n" as CR LF); the SysOp's warnings to the local screen only.
void list_new_uploads(const NewUploadsInput& in, const platform::DosPaths& paths, CallerTalk& talk,
                      const TextOut& summary);

}  // namespace maildoor::files
