/*
 * Fills a directory with made-up mail packets for the benchmarks to read. Each packet is built in
 * memory, as an encoded header, messages until it is large enough and an end mark, and is then
 * written in one go. A single seeded generator supplies dates, subjects, lengths and words for all
 * the packets in turn, so an added or removed draw changes everything after it.
 */
#include "bench/packets.h"

#include <cstdio>
#include <random>
#include <vector>

#include "formats/packet.h"
#include "platform/files/dos_file.h"

namespace bench {
namespace {

void append(std::vector<std::byte>& out, std::string_view s, bool nul) {
  for (char c : s) out.push_back(static_cast<std::byte>(c));
  if (nul) out.push_back(std::byte{0});
}

}  // namespace

uint64_t write_packets(const std::string& dir, uint64_t total_bytes, uint32_t seed) {
  std::mt19937 rng(seed);
  static constexpr const char* kWords[] = {"modem", "echo",  "node",  "packet", "door",
                                           "mail",  "reply", "sysop", "file",   "zone"};
  uint64_t written = 0;
  // Whole packets are written until the total is reached, so the result may exceed it: 1,200,000
  // bytes take three packets of just over 500,000.
  for (int n = 0; written < total_bytes; ++n) {
    std::vector<std::byte> p(formats::kPacketHeaderSize);
    formats::PacketHeader h;
    h.orig_zone = h.ext_orig_zone = 2;
    h.dest_zone = h.ext_dest_zone = 2;
    h.orig_net = 280;
    h.orig_node = static_cast<int16_t>(2 + n % 50);
    h.dest_net = 280;
    h.dest_node = 1;
    h.year = 1993;
    h.month = static_cast<int16_t>(n % 12);
    // Days stop at 28, which every month has.
    h.day = static_cast<int16_t>(1 + n % 28);
    h.baud = 2400;
    formats::encode_packet_header(h, p);
    // Checked between messages only, so a packet passes the mark by less than one message and none
    // is cut off.
    while (p.size() < 500 * 1000) {
      std::vector<std::byte> m(formats::kPackedMessageHeaderSize);
      formats::PackedMessageHeader mh;
      mh.orig_net = 280;
      mh.orig_node = h.orig_node;
      mh.dest_net = 280;
      mh.dest_node = 1;
      formats::encode_packed_message_header(mh, m);
      p.insert(p.end(), m.begin(), m.end());
      char date[32];
      std::snprintf(date, sizeof date, "%02u Jun 93  %02u:%02u:00",
                    static_cast<unsigned>(1 + rng() % 28), static_cast<unsigned>(rng() % 24),
                    static_cast<unsigned>(rng() % 60));
      append(p, date, true);
      append(p, "All", true);
      append(p, "Bench Writer", true);
      append(p, std::string("About the ") + kWords[rng() % 10], true);
      std::string text = "AREA:BENCH\r\x01MSGID: 2:280/1 0badcafe\r";
      const unsigned lines = 5 + rng() % 40;
      for (unsigned l = 0; l < lines; ++l) {
        for (int w = 0; w < 10; ++w) text += std::string(kWords[rng() % 10]) + " ";
        text += "\r";
      }
      text += "--- Bench\r * Origin: Bench (2:280/1)\rSEEN-BY: 280/1\r";
      append(p, text, true);
    }
    // Two zero bytes stand where the next message would begin and mark the end of the packet.
    p.push_back(std::byte{0});
    p.push_back(std::byte{0});
    char name[32];
    std::snprintf(name, sizeof name, "/%08X.PKT", static_cast<unsigned>(0x1000 + n));
    // A failed write returns 0 and leaves the packets already written in place.
    if (!platform::write_file_atomic(dir + name, p)) return 0;
    written += p.size();
  }
  return written;
}

}  // namespace bench
