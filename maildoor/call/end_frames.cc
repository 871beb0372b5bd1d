#include "maildoor/call/end_frames.h"

#include <cctype>
#include <string_view>

namespace maildoor {
namespace {

constexpr char kPad = '*';
constexpr char kZdle = 0x18;
constexpr size_t kMostPads = 8;
// What follows the pads: ZDLE, 'B', "08", 8 + 4 hex digits, CR, LF.
constexpr size_t kAfterPads = 18;

bool fits_at(size_t k, uint8_t c) {
  const auto low = static_cast<char>(c & 0x7F);
  switch (k) {
    case 0:
      return c == kZdle;
    case 1:
      return c == 'B';
    case 2:
      return c == '0';
    case 3:
      return c == '8';
    case 16:
      return low == '\r';
    case 17:
      return low == '\n';
    default:
      return k < 16 && std::isxdigit(c) != 0;
  }
}

// 0: `s` cannot begin a frame; 1: it may; 2: it is a whole one.
int frame_state(std::string_view s) {
  size_t pads = 0;
  while (pads < s.size() && s[pads] == kPad) ++pads;
  if (pads > kMostPads) return 0;
  if (pads == s.size()) return 1;
  if (pads < 2) return 0;
  const std::string_view rest = s.substr(pads);
  if (rest.size() > kAfterPads) return 0;
  for (size_t k = 0; k < rest.size(); ++k)
    if (!fits_at(k, static_cast<uint8_t>(rest[k]))) return 0;
  return rest.size() == kAfterPads ? 2 : 1;
}

}  // namespace

EndFrameFilter::Fed EndFrameFilter::feed(uint8_t c) {
  Fed out;
  held_.push_back(static_cast<char>(c));
  // A byte that ends the hope of a frame gives back the oldest byte held; a frame may still
  // begin further on.
  for (int state; (state = frame_state(held_)) != 1;) {
    if (state == 2) {
      held_.clear();
      out.frame = true;
      break;
    }
    out.keys.push_back(held_.front());
    held_.erase(0, 1);
    if (held_.empty()) break;
  }
  return out;
}

std::string EndFrameFilter::flush() {
  std::string out;
  out.swap(held_);
  return out;
}

}  // namespace maildoor
