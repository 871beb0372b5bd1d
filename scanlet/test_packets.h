// Packet files built byte by byte for the lister's tests.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "formats/packet.h"

namespace scanlet::testing {

// A header from 1:2/3 to 1:4/5, dated 2 Jan 1990 03:04:05, 2400 baud, made by Fido.
inline formats::PacketHeader basic_header() {
  formats::PacketHeader h;
  h.orig_zone = 1;
  h.dest_zone = 1;
  h.orig_net = 2;
  h.orig_node = 3;
  h.dest_net = 4;
  h.dest_node = 5;
  h.year = 1990;
  h.month = 0;
  h.day = 2;
  h.hour = 3;
  h.minute = 4;
  h.second = 5;
  h.baud = 2400;
  return h;
}

inline std::string header_bytes(const formats::PacketHeader& h) {
  std::vector<std::byte> raw(formats::kPacketHeaderSize);
  formats::encode_packet_header(h, raw);
  return std::string(reinterpret_cast<const char*>(raw.data()), raw.size());
}

// A packed message: header, the four strings with their NULs, and `text` as given (with its
// NUL when the caller wants one).
inline std::string message_bytes(const formats::PackedMessageHeader& m, std::string_view date,
                                 std::string_view to, std::string_view from,
                                 std::string_view subject, std::string_view text) {
  std::vector<std::byte> raw(formats::kPackedMessageHeaderSize);
  formats::encode_packed_message_header(m, raw);
  std::string s(reinterpret_cast<const char*>(raw.data()), raw.size());
  for (std::string_view f : {date, to, from, subject}) {
    s += f;
    s.push_back('\0');
  }
  s += text;
  return s;
}

// A message from 2/3 to 4/5 with no cost and no attributes.
inline formats::PackedMessageHeader basic_message() {
  formats::PackedMessageHeader m;
  m.orig_net = 2;
  m.orig_node = 3;
  m.dest_net = 4;
  m.dest_node = 5;
  return m;
}

inline std::string end_of_packet() { return std::string(2, '\0'); }

inline std::vector<std::byte> to_bytes(std::string_view s) {
  auto b = std::as_bytes(std::span(s.data(), s.size()));
  return {b.begin(), b.end()};
}

}  // namespace scanlet::testing
