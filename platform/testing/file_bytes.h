// Whole files as bytes for the tests, and the record helpers that read numbers out of them
// through the codecs' own little-endian access.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <string_view>

#include "formats/bytes.h"

namespace platform::testing {

// The whole contents of a file; empty when it cannot be read.
inline std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Replaces the file's contents with `bytes`.
inline void spill(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// `size` bytes of `file` from `at`, as a codec takes a record.
inline formats::Bytes record_at(std::string_view file, size_t at, size_t size) {
  return std::as_bytes(std::span<const char>(file.data() + at, size));
}

// The little-endian word and double word at `at`.
inline uint16_t u16(std::string_view file, size_t at) {
  return formats::get_u16(record_at(file, at, 2), 0);
}
inline uint32_t u32(std::string_view file, size_t at) {
  return formats::get_u32(record_at(file, at, 4), 0);
}

}  // namespace platform::testing
