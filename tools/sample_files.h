// The sample system's bulletin and file areas, written as extra writers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/sample_system.h"

namespace sample {

// One file of a file area. `age_days` counts from the caller's last call: 0 is that day, a
// negative number an earlier day, a positive one a later day.
struct AreaFile {
  std::string field;  // the catalogue's 12-character name field ("PKZ110   EXE" or "README.TXT")
  std::string name;   // the name on disk; empty: listed in FILES.BBS but missing
  std::string description;
  uint32_t size = 0;
  int age_days = 0;
};

struct FileArea {
  std::string folder;  // under FILES\, upper case
  uint16_t level = 10;
  std::string name;       // as FLSEARCH.DVN writes it, "_" for each blank
  bool catalogue = true;  // write FILES.BBS
  std::vector<AreaFile> files;
};

// A few file areas from `seed`: one with new uploads, one whose files are all older than the
// caller's last call, one above the caller's level and one without a catalogue.
std::vector<FileArea> make_file_areas(uint32_t seed);

// Writes FLSEARCH.DVN beside DVNSETUP.CFG and, for each area, its folder under FILES\ with its
// FILES.BBS and files, each dated by its age from the caller's last-call date at noon local time.
ExtraWriter file_areas(std::vector<FileArea> areas);

// The SysOp's bulletin from `seed`, a few lines ending in a Ctrl-Z as DOS editors leave it.
std::string make_bulletin(uint32_t seed, const System& sys);

// Writes TARVO.BBS beside DVNSETUP.CFG, in DOS text mode.
ExtraWriter bulletin(std::string text);

}  // namespace sample
