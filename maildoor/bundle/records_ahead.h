// Fixed-size records of one file, read a run at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <vector>

#include "formats/bytes.h"
#include "platform/dosfiles.h"

namespace maildoor::bundle {

// Holds a run of records read in one go: a scan makes one system call for many records rather
// than one for each. A record outside the run held starts a new run from it, so records other
// nodes have added since are still found.
class RecordsAhead {
 public:
  RecordsAhead(size_t record_size, size_t records_at_once)
      : record_size_(record_size), records_at_once_(records_at_once) {}

  // Record `index` of `file`: empty when the file holds no whole record there.
  std::expected<formats::Bytes, platform::FileError> record(platform::File& file, uint32_t index);
  // Forgets the run held, so that the next record is read afresh.
  void clear() { held_ = 0; }

 private:
  size_t record_size_;
  size_t records_at_once_;
  // Sized once, so that a refill after a new pass or a short read does not zero it first.
  std::vector<std::byte> run_;
  size_t held_ = 0;  // the bytes of run_ that hold whole records, from record run_at_
  uint32_t run_at_ = 0;
};

}  // namespace maildoor::bundle
