/*
 * Turns the record of posted replies into bytes and back, and computes the digest that identifies
 * a reply. A caller makes a digest with reply_digest, asks the store whether it contains it, and
 * adds it once the reply is posted. The pending entry travels in the same bytes, so the digests
 * and the journal of a post under way are saved together. Decoding accepts only the exact layout
 * that encoding produces.
 */
#include "mkomv/once_only.h"

#include <algorithm>

#include "formats/bytes.h"

namespace mkomv {
namespace {

constexpr std::string_view kMagic = "MKOMVDG1";
// The fixed part before the digests: 8 + 4 + 1 + 8 + 4 + 4 * 8 + 1 = 58 bytes.
constexpr size_t kHead = 58;

void put_u64(std::span<std::byte> b, size_t off, uint64_t v) {
  formats::put_u32(b, off, static_cast<uint32_t>(v));
  formats::put_u32(b, off + 4, static_cast<uint32_t>(v >> 32));
}

uint64_t get_u64(std::span<const std::byte> b, size_t off) {
  // The high half is widened to 64 bits first; shifting a 32-bit value by 32 is undefined.
  return formats::get_u32(b, off) | (uint64_t{formats::get_u32(b, off + 4)} << 32);
}

// FNV-1a, 64 bits; each field is closed by a byte no text holds, so fields cannot run together.
class Fnv {
 public:
  void add(std::string_view s) {
    for (char c : s) step(static_cast<uint8_t>(c));
    // With the closing byte, "ab" then "c" feeds different bytes from "a" then "bc".
    step(0xFF);
  }
  uint64_t value() const { return h_; }

 private:
  void step(uint8_t c) {
    h_ ^= c;
    h_ *= 0x100000001b3ULL;
  }
  uint64_t h_ = 0xcbf29ce484222325ULL;
};

// Changes only a to z, whatever the locale, so a digest comes out the same on each run.
std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

}  // namespace

bool DigestStore::contains(uint64_t d) const {
  return std::find(digests.begin(), digests.end(), d) != digests.end();
}

void DigestStore::add(uint64_t d) {
  // Digest 8193 pushes out the first one; a reply that old is no longer recognised.
  digests.push_back(d);
  while (digests.size() > kMaxDigests) digests.pop_front();
}

std::vector<std::byte> encode(const DigestStore& s) {
  // The buffer starts as zeros, so without a pending post the journal bytes 12 to 57 stay 0, which
  // decoding reads as no journal.
  std::vector<std::byte> b(kHead + 8 * s.digests.size());
  for (size_t i = 0; i < kMagic.size(); ++i) b[i] = static_cast<std::byte>(kMagic[i]);
  formats::put_u32(b, 8, static_cast<uint32_t>(s.digests.size()));
  if (s.pending) {
    const Journal& j = s.pending->journal;
    formats::put_u8(b, 12, 1);
    put_u64(b, 13, s.pending->digest);
    formats::put_u32(b, 21, j.header_index);
    put_u64(b, 25, j.text_size);
    put_u64(b, 33, j.index_size);
    put_u64(b, 41, j.to_index_size);
    put_u64(b, 49, j.export_size);
    formats::put_u8(b, 57, static_cast<uint8_t>(j.list));
  }
  for (size_t i = 0; i < s.digests.size(); ++i) put_u64(b, kHead + 8 * i, s.digests[i]);
  return b;
}

std::optional<DigestStore> decode_digest_store(std::span<const std::byte> b) {
  if (b.size() < kHead) return std::nullopt;
  for (size_t i = 0; i < kMagic.size(); ++i)
    if (b[i] != static_cast<std::byte>(kMagic[i])) return std::nullopt;
  const uint32_t count = formats::get_u32(b, 8);
  // The length must fit the count exactly: 3 digests need 58 + 24 = 82 bytes. A file cut short or
  // with extra bytes is refused.
  if (count > kMaxDigests || b.size() != kHead + 8 * size_t{count}) return std::nullopt;
  DigestStore s;
  const uint8_t list = formats::get_u8(b, 57);
  // The list byte is checked before it is cast to ExportList, and even when no journal is set.
  if (formats::get_u8(b, 12) > 1 || list > 2) return std::nullopt;
  if (formats::get_u8(b, 12) == 1) {
    PendingPost p;
    p.digest = get_u64(b, 13);
    p.journal.header_index = formats::get_u32(b, 21);
    p.journal.text_size = get_u64(b, 25);
    p.journal.index_size = get_u64(b, 33);
    p.journal.to_index_size = get_u64(b, 41);
    p.journal.export_size = get_u64(b, 49);
    p.journal.list = static_cast<ExportList>(list);
    s.pending = p;
  }
  for (size_t i = 0; i < count; ++i) s.digests.push_back(get_u64(b, kHead + 8 * i));
  return s;
}

// Names are compared without case, so "Bob" and "BOB" give one digest, while subject and text
// count exactly. Changing the order or form of the fields would make the digests already stored
// match nothing.
uint64_t reply_digest(uint8_t board, std::string_view from, std::string_view to,
                      std::string_view subject, bool is_private, std::string_view text) {
  Fnv f;
  f.add(std::string(1, static_cast<char>(board)));
  f.add(upper(from));
  f.add(upper(to));
  f.add(subject);
  f.add(is_private ? "P" : "-");
  f.add(text);
  return f.value();
}

}  // namespace mkomv
