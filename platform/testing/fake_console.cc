/*
 * Feeds output to a screen model and hands out queued keys in order.
 */
#include "platform/testing/fake_console.h"

namespace platform {

void FakeConsole::push_keys(std::string_view chars) {
  for (char c : chars) keys_.push_back(Key{static_cast<uint8_t>(c), 0});
}

void FakeConsole::put(std::byte c) { model_.feed(std::span<const std::byte>(&c, 1)); }

void FakeConsole::set_colour(uint8_t foreground, uint8_t background) {
  // Background keeps three bits, so blink is never set: foreground 14 on background 1 gives 0x1E.
  attr_ = static_cast<uint8_t>((background & 7) << 4 | (foreground & 15));
}

std::optional<Key> FakeConsole::key() {
  if (keys_.empty()) return std::nullopt;
  Key k = keys_.front();
  keys_.pop_front();
  return k;
}

}  // namespace platform
