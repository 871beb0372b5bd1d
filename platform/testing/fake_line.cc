/*
 * Plays the caller in memory: sent bytes wait in queued_ until a flush moves them to sent_, and
 * counters record the calls.
 */
#include "platform/testing/fake_line.h"

namespace platform {

void FakeLine::arrive(std::string_view bytes) {
  for (char c : bytes) incoming_.push_back(static_cast<std::byte>(c));
}

bool FakeLine::take() {
  ++takes;
  if (take_fails_ || !carrier_) return false;
  taken_ = true;
  return true;
}

void FakeLine::release() {
  ++releases;
  flush();
  taken_ = false;
}

bool FakeLine::send(std::byte c) {
  if (!carrier_) return false;
  queued_.push_back(static_cast<char>(c));
  // Starts at -1, which never counts down; with 1, the next byte is queued and its send reports
  // the loss.
  if (sends_until_drop_ > 0 && --sends_until_drop_ == 0) carrier_ = false;
  return carrier_;
}

void FakeLine::flush() {
  ++flushes;
  // Without a carrier the queued bytes are dropped, not kept for later.
  if (carrier_) sent_ += queued_;
  queued_.clear();
}

std::optional<std::byte> FakeLine::peek() {
  if (incoming_.empty()) return std::nullopt;
  return incoming_.front();
}

std::byte FakeLine::receive() {
  if (incoming_.empty()) return std::byte{0};
  std::byte c = incoming_.front();
  incoming_.pop_front();
  return c;
}

void FakeLine::purge_output() {
  ++output_purges;
  queued_.clear();
}

void FakeLine::purge_input() {
  ++input_purges;
  incoming_.clear();
}

void FakeLine::hang_up() {
  ++hang_ups;
  // Must precede the carrier's fall, or the queued bytes would be lost.
  flush();
  carrier_ = false;
  taken_ = false;
}

}  // namespace platform
