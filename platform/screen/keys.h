// Turns the bytes a terminal sends into DOS key results (character and scan code).
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "platform/screen/console.h"

namespace platform {

// Bytes of one escape sequence arrive within this many milliseconds of each other.
inline constexpr int64_t kSequenceGapMs = 250;

// PC scan codes of the keys that have no character.
namespace scan {
inline constexpr uint8_t kF1 = 0x3B;  // F2..F10 follow: 3Ch..44h
inline constexpr uint8_t kF10 = 0x44;
inline constexpr uint8_t kHome = 0x47;
inline constexpr uint8_t kUp = 0x48;
inline constexpr uint8_t kPgUp = 0x49;
inline constexpr uint8_t kLeft = 0x4B;
inline constexpr uint8_t kRight = 0x4D;
inline constexpr uint8_t kEnd = 0x4F;
inline constexpr uint8_t kDown = 0x50;
inline constexpr uint8_t kPgDn = 0x51;
inline constexpr uint8_t kIns = 0x52;
inline constexpr uint8_t kDel = 0x53;
}  // namespace scan

struct KeyDecoderOptions {
  // Scripted input (not a terminal): LF is Enter too, and CR LF is one Enter.
  bool lf_is_enter = false;
  // The terminal sends UTF-8: characters are given as their code page 437 bytes.
  bool utf8 = false;
};

// Decodes xterm, vt100 and Linux console key sequences. Keys with a character carry scan code 0;
// function and cursor keys carry character 0 and their PC scan code. Unknown sequences are dropped.
class KeyDecoder {
 public:
  explicit KeyDecoder(KeyDecoderOptions options = {}) : options_(options) {}

  // Takes one byte that arrived at now_ms (any monotonic millisecond count).
  void feed(uint8_t byte, int64_t now_ms);
  // Lets time pass: a sequence left unfinished for kSequenceGapMs gives its bytes as keys
  // (a lone ESC is the Esc key).
  void advance(int64_t now_ms);
  // The input has ended: whatever waits is given as keys.
  void finish();
  // The oldest decoded key not yet taken.
  std::optional<Key> next();
  // True while bytes wait for the rest of a sequence.
  bool pending() const { return !held_.empty(); }

 private:
  void ground(uint8_t byte);
  void sequence(uint8_t byte);
  void complete_sequence();
  void utf8_byte(uint8_t byte);
  void give_held_as_keys();
  void give(uint8_t ch, uint8_t scan = 0) { keys_.push_back(Key{ch, scan}); }

  KeyDecoderOptions options_;
  std::string held_;  // an unfinished escape sequence or UTF-8 character
  int64_t last_ms_ = 0;
  bool after_cr_ = false;
  std::deque<Key> keys_;
};

}  // namespace platform
