// Fixed-size records of one file, read a run at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>

#include "formats/bytes.h"
#include "platform/files/dos_file.h"

namespace maildoor::bundle {

// Holds a run of records read in one go: a scan makes one system call for many records rather
// than one for each. A record outside the run held starts a new run from it, so records other
// nodes have added since are still found.
class RecordsAhead {
 public:
  RecordsAhead(size_t record_size, size_t records_at_once)
      : record_size_(record_size), records_at_once_(records_at_once) {}

  // Record `index` of `file`: empty when the file holds no whole record there. It lies in the
  // run held, valid until a record outside the run is asked for or the run is cleared.
  std::expected<formats::Bytes, platform::FileError> record(platform::File& file, uint32_t index) {
    if (formats::Bytes r = held(index); !r.empty()) return r;
    return read_run(file, index);
  }
  // Record `index` when it lies in the run held, else empty: a look that never reads.
  formats::Bytes held(uint32_t index) const {
    if (index < run_at_ || index - run_at_ >= held_records_) return {};
    return formats::Bytes(run_.get() + size_t{index - run_at_} * record_size_, record_size_);
  }
  // Forgets the run held, so that the next record is read afresh.
  void clear() { held_records_ = 0; }

 private:
  // Reads the run that starts at record `index` and gives that record.
  std::expected<formats::Bytes, platform::FileError> read_run(platform::File& file, uint32_t index);

  size_t record_size_;
  size_t records_at_once_;
  // Made at the first read and never zeroed: only the whole records a read filled are given out.
  std::unique_ptr<std::byte[]> run_;
  uint32_t held_records_ = 0;  // the whole records of run_, from record run_at_
  uint32_t run_at_ = 0;
};

}  // namespace maildoor::bundle
