// The bytes a fuzz run hands to a target, as the views the readers take.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace fuzz {

inline std::span<const std::byte> bytes_of(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const std::byte*>(data), size};
}

inline std::string_view text_of(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Calls `each` with every `record`-sized piece of `b`, the short tail included, so a reader of
// fixed-size records meets both whole records and a cut one.
template <typename F>
void each_record(std::span<const std::byte> b, size_t record, F each) {
  for (size_t off = 0; off < b.size(); off += record)
    each(b.subspan(off, std::min(record, b.size() - off)));
}

}  // namespace fuzz
