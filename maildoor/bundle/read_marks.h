// The read marks of one pack: which headers of MSGHDR.BBS went into the bundle and which of the
// caller's MSGTOIDX.BBS entries are to carry the door's mark. They are collected while the bundle
// is written and written to the base only once the bundle has reached the caller (or been kept
// for him), so that mail which never arrived is still new to the BBS.
//
// Applying them, per run of nearby headers (records at most kNearbyGap apart, spanning at most
// kRunSpan records):
//   1. lock the run's byte range of MSGHDR.BBS (the same open-file range lock other doors take
//      for a record's read-modify-write) and read the range once;
//   2. every marked record that still holds the number it held when packed gets times_read + 1
//      (65535 becomes 0) and, when addressed to the caller, the received bit; a record whose
//      number changed (the base was renumbered meanwhile) is passed over with its entry;
//   3. each unbroken stretch of changed records is written with one write, no read-back;
//   4. the run's due to-index entries are read at once; each that still holds the caller's name
//      gets length 18, "* Read using OMV *" and a zero byte in bytes 0..19 (20..35 kept), and each
//      unbroken stretch of them is written with one write;
//   5. unlock.
// Every write holds whole records built in memory beforehand, so a kill at any moment leaves
// each record as it was or as marked.
#pragma once

#include <cstdint>
#include <expected>
#include <string_view>
#include <vector>

#include "platform/files/dos_file.h"

namespace maildoor::bundle {

class ReadMarks {
 public:
  static constexpr uint32_t kNearbyGap = 32;
  static constexpr uint32_t kRunSpan = 256;

  // Notes that header record `record` (0-based), holding message `number`, went into the bundle;
  // `to_index_due` when the caller's to-index entry of that record is to get the door's mark.
  void add(uint32_t record, uint16_t number, bool to_index_due);

  bool empty() const { return marks_.empty(); }
  size_t size() const { return marks_.size(); }
  // The marks not applied: the bundle was not handed over.
  void clear() { marks_.clear(); }

  // Writes the marks for `caller_name` and forgets them. A run that cannot be locked, read or
  // written is left alone and the others go on; the first such error is returned.
  std::expected<void, platform::FileError> apply(platform::File& headers, platform::File& to_index,
                                                 std::string_view caller_name);

 private:
  struct Mark {
    uint32_t record = 0;
    uint16_t number = 0;
    bool to_index_due = false;
  };
  using Run = std::vector<Mark>;

  static std::expected<void, platform::FileError> apply_run(const Run& run, platform::File& headers,
                                                            platform::File& to_index,
                                                            std::string_view caller_name);

  std::vector<Mark> marks_;
};

}  // namespace maildoor::bundle
