#include "maildoor/bundle/records_ahead.h"

#include <span>

namespace maildoor::bundle {

std::expected<formats::Bytes, platform::FileError> RecordsAhead::record(platform::File& file,
                                                                        uint32_t index) {
  const uint32_t held = static_cast<uint32_t>(held_ / record_size_);
  if (index < run_at_ || index - run_at_ >= held) {
    run_.resize(records_at_once_ * record_size_);
    auto n = file.read_at(uint64_t{index} * record_size_, run_);
    if (!n) {
      held_ = 0;
      return std::unexpected(n.error());
    }
    held_ = *n / record_size_ * record_size_;
    run_at_ = index;
    if (held_ == 0) return formats::Bytes();
  }
  return std::span(run_).subspan(size_t{index - run_at_} * record_size_, record_size_);
}

}  // namespace maildoor::bundle
