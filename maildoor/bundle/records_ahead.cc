/*
 * Replaces the run held with one read that starts at the record asked for, so held() then finds it
 * unless the file has no whole record there.
 */
#include "maildoor/bundle/records_ahead.h"

namespace maildoor::bundle {

std::expected<formats::Bytes, platform::FileError> RecordsAhead::read_run(platform::File& file,
                                                                          uint32_t index) {
  const size_t size = records_at_once_ * record_size_;
  if (!run_) run_ = std::make_unique_for_overwrite<std::byte[]>(size);
  auto n = file.read_at(uint64_t{index} * record_size_, std::span(run_.get(), size));
  if (!n) {
    // The failed read may have overwritten the buffer.
    held_records_ = 0;
    return std::unexpected(n.error());
  }
  held_records_ = static_cast<uint32_t>(*n / record_size_);
  run_at_ = index;
  return held(index);
}

}  // namespace maildoor::bundle
