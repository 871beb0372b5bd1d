#include "maildoor/bundle/records_ahead.h"

namespace maildoor::bundle {

std::expected<formats::Bytes, platform::FileError> RecordsAhead::read_run(platform::File& file,
                                                                          uint32_t index) {
  run_.resize(records_at_once_ * record_size_);
  auto n = file.read_at(uint64_t{index} * record_size_, run_);
  if (!n) {
    held_records_ = 0;
    return std::unexpected(n.error());
  }
  held_records_ = static_cast<uint32_t>(*n / record_size_);
  run_at_ = index;
  return held(index);
}

}  // namespace maildoor::bundle
