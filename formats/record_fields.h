// A record's fixed fields as one list that its decoder and its encoder both follow.
//
// Each entry names where a field lies and the record's member that holds it; the field's width
// and kind follow from the member's type:
//   uint8_t, char       1 byte
//   uint16_t, int16_t   2 bytes, little-endian
//   uint32_t, int32_t   4 bytes, little-endian
//   std::array<T, N>    N fields of T side by side
//   pstring<off, cap, member>  a Pascal string of `cap` characters; encoding overlays it only
//                       when it changed (update_pstring), so an untouched field keeps its bytes
// Offsets and members are template arguments, so both directions compile to the same straight
// loads and stores that a hand-written field list gives.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

#include "formats/bytes.h"

namespace formats::fields {

namespace detail {

template <class T>
constexpr size_t width() {
  if constexpr (std::is_integral_v<T>)
    return sizeof(T);
  else
    return std::tuple_size_v<T> * width<typename T::value_type>();
}

template <class T>
T get(Bytes b, size_t off) {
  if constexpr (std::is_same_v<T, uint8_t>)
    return get_u8(b, off);
  else if constexpr (std::is_same_v<T, char>)
    return static_cast<char>(get_u8(b, off));
  else if constexpr (std::is_same_v<T, uint16_t>)
    return get_u16(b, off);
  else if constexpr (std::is_same_v<T, int16_t>)
    return get_i16(b, off);
  else if constexpr (std::is_same_v<T, uint32_t>)
    return get_u32(b, off);
  else if constexpr (std::is_same_v<T, int32_t>)
    return get_i32(b, off);
  else {
    using E = typename T::value_type;
    T a{};
    for (size_t i = 0; i < a.size(); ++i) a[i] = get<E>(b, off + width<E>() * i);
    return a;
  }
}

template <class T>
void put(MutableBytes b, size_t off, const T& v) {
  if constexpr (std::is_same_v<T, uint8_t> || std::is_same_v<T, char>)
    put_u8(b, off, static_cast<uint8_t>(v));
  else if constexpr (std::is_same_v<T, uint16_t> || std::is_same_v<T, int16_t>)
    put_u16(b, off, static_cast<uint16_t>(v));
  else if constexpr (std::is_same_v<T, uint32_t> || std::is_same_v<T, int32_t>)
    put_u32(b, off, static_cast<uint32_t>(v));
  else {
    using E = typename T::value_type;
    for (size_t i = 0; i < v.size(); ++i) put<E>(b, off + width<E>() * i, v[i]);
  }
}

template <class>
struct MemberOf;
template <class R, class T>
struct MemberOf<T R::*> {
  using record = R;
  using type = T;
};

}  // namespace detail

// A number or an array of numbers at `Offset`, held by `Member`.
template <size_t Offset, auto Member>
struct at {
  using T = typename detail::MemberOf<decltype(Member)>::type;
  template <class R>
  static void decode(Bytes b, R& r) {
    r.*Member = detail::get<T>(b, Offset);
  }
  template <class R>
  static void encode(MutableBytes b, const R& r) {
    detail::put<T>(b, Offset, r.*Member);
  }
};

// A Pascal string of `Capacity` characters at `Offset`, held by `Member`.
template <size_t Offset, size_t Capacity, auto Member>
struct pstring {
  template <class R>
  static void decode(Bytes b, R& r) {
    get_pstring_into(b, Offset, Capacity, r.*Member);
  }
  template <class R>
  static void encode(MutableBytes b, const R& r) {
    update_pstring(b, Offset, Capacity, r.*Member);
  }
};

// A record's field list.
template <class... Field>
struct list {
  // Sets every listed member of `r` from the record's bytes `b`.
  template <class R>
  static void decode(Bytes b, R& r) {
    (Field::decode(b, r), ...);
  }
  // Writes every listed member of `r` into the record's bytes `b`; what no field covers stays.
  template <class R>
  static void encode(MutableBytes b, const R& r) {
    (Field::encode(b, r), ...);
  }
};

}  // namespace formats::fields
