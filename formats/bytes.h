// Little-endian field access and length-prefixed strings for the DOS record formats.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace formats {

using Bytes = std::span<const std::byte>;
using MutableBytes = std::span<std::byte>;

inline uint8_t get_u8(Bytes b, size_t off) { return std::to_integer<uint8_t>(b[off]); }

inline uint16_t get_u16(Bytes b, size_t off) {
  return static_cast<uint16_t>(get_u8(b, off) | (get_u8(b, off + 1) << 8));
}

inline int16_t get_i16(Bytes b, size_t off) { return static_cast<int16_t>(get_u16(b, off)); }

inline uint32_t get_u32(Bytes b, size_t off) {
  return static_cast<uint32_t>(get_u16(b, off)) |
         (static_cast<uint32_t>(get_u16(b, off + 2)) << 16);
}

inline int32_t get_i32(Bytes b, size_t off) { return static_cast<int32_t>(get_u32(b, off)); }

inline void put_u8(MutableBytes b, size_t off, uint8_t v) { b[off] = std::byte{v}; }

inline void put_u16(MutableBytes b, size_t off, uint16_t v) {
  put_u8(b, off, static_cast<uint8_t>(v));
  put_u8(b, off + 1, static_cast<uint8_t>(v >> 8));
}

inline void put_u32(MutableBytes b, size_t off, uint32_t v) {
  put_u16(b, off, static_cast<uint16_t>(v));
  put_u16(b, off + 2, static_cast<uint16_t>(v >> 16));
}

// A Pascal string: one length byte, then up to `capacity` characters. A length byte above the
// capacity is clamped to it, so a damaged record never reads past its field.
inline std::string get_pstring(Bytes b, size_t off, size_t capacity) {
  size_t len = std::min<size_t>(get_u8(b, off), capacity);
  std::string s(len, '\0');
  for (size_t i = 0; i < len; ++i) s[i] = static_cast<char>(get_u8(b, off + 1 + i));
  return s;
}

// The text of a Pascal string where it lies in the record, clamped as get_pstring clamps it.
inline Bytes pstring_text(Bytes b, size_t off, size_t capacity) {
  return b.subspan(off + 1, std::min<size_t>(get_u8(b, off), capacity));
}

// Appends `b` to `s` byte for byte, as characters, without filling the new room first.
inline void append_bytes(std::string& s, Bytes b) {
  const size_t at = s.size();
  // The length is taken from `b`, not from the operation's argument: g++ 12 passes a larger one
  // when the string grows.
  s.resize_and_overwrite(at + b.size(), [&](char* out, size_t) {
    if (!b.empty()) std::memcpy(out + at, b.data(), b.size());
    return at + b.size();
  });
}

// get_pstring into `s`, reusing its storage: a scan decoding record after record into the same
// strings allocates nothing once they are long enough.
inline void get_pstring_into(Bytes b, size_t off, size_t capacity, std::string& s) {
  const Bytes field = pstring_text(b, off, capacity);
  // Byte for byte, with no blank fill first; the length from `field`, as in append_bytes.
  s.resize_and_overwrite(field.size(), [&](char* out, size_t) {
    if (!field.empty()) std::memcpy(out, field.data(), field.size());
    return field.size();
  });
}

// Writes a Pascal string cut to `capacity`; the unused bytes of the field are zeroed.
inline void put_pstring(MutableBytes b, size_t off, size_t capacity, std::string_view s) {
  size_t len = std::min(s.size(), capacity);
  put_u8(b, off, static_cast<uint8_t>(len));
  for (size_t i = 0; i < capacity; ++i)
    put_u8(b, off + 1 + i, i < len ? static_cast<uint8_t>(s[i]) : 0);
}

// A zero-terminated string in a fixed field of `size` bytes (the text stops at the first zero).
inline std::string get_cstring(Bytes b, size_t off, size_t size) {
  std::string s;
  for (size_t i = 0; i < size; ++i) {
    uint8_t c = get_u8(b, off + i);
    if (c == 0) break;
    s.push_back(static_cast<char>(c));
  }
  return s;
}

inline void put_cstring(MutableBytes b, size_t off, size_t size, std::string_view s) {
  for (size_t i = 0; i < size; ++i)
    put_u8(b, off + i, i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
}

// Writes a Pascal string's length byte and text only: the bytes after the text are left as they
// were, since readers never look at them and a rewrite must not disturb another program's data.
inline void overlay_pstring(MutableBytes b, size_t off, size_t capacity, std::string_view s) {
  size_t len = std::min(s.size(), capacity);
  put_u8(b, off, static_cast<uint8_t>(len));
  for (size_t i = 0; i < len; ++i) put_u8(b, off + 1 + i, static_cast<uint8_t>(s[i]));
}

// Overlays `s` only when it differs from what the field decodes to, so that an untouched field
// (even one whose length byte was clamped on reading) is written back byte for byte.
inline void update_pstring(MutableBytes b, size_t off, size_t capacity, std::string_view s) {
  if (get_pstring(b, off, capacity) != s) overlay_pstring(b, off, capacity, s);
}

// Why a record could not be decoded.
enum class DecodeError {
  too_short,  // fewer bytes than the record holds
  too_long,   // more bytes than the record holds (a caller passed the wrong slice)
};

// Checks that `b` holds exactly one record of `size` bytes.
inline std::expected<void, DecodeError> check_size(Bytes b, size_t size) {
  if (b.size() < size) return std::unexpected(DecodeError::too_short);
  if (b.size() > size) return std::unexpected(DecodeError::too_long);
  return {};
}

// Copies `b` into a record buffer of N bytes; the part of the buffer that `b` does not reach stays
// zero (how a file shorter than its fixed read is taken) and bytes beyond N are ignored.
template <size_t N>
std::array<std::byte, N> copy_prefix(Bytes b) {
  std::array<std::byte, N> out{};
  std::copy_n(b.begin(), std::min(b.size(), N), out.begin());
  return out;
}

inline Bytes as_bytes(std::string_view s) {
  return std::as_bytes(std::span<const char>(s.data(), s.size()));
}

// Eight bytes tested at once, for the scans that look for the first byte of a kind in long texts.
inline constexpr uint64_t kEachByte = 0x0101010101010101, kHighBits = 0x8080808080808080;

// The high bit of every byte of `w` whose value is below `n` (1 to 128). A borrow may set the bit
// of a byte above such a byte too, never of one below it: the lowest bit set marks the first such
// byte in the order the bytes were read from memory on a little-endian machine.
constexpr uint64_t bytes_below(uint64_t w, uint8_t n) {
  return (w - kEachByte * n) & ~w & kHighBits;
}

}  // namespace formats
