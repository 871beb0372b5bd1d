/*
 * Answers the FOSSIL calls from a line and a console, packing carrier and waiting input into one
 * status word. With no line the call is local: line functions do nothing or report nothing
 * waiting, and the carrier comes from the hang-up signals. Both peeks push out queued output when
 * they find nothing, and a peeked local key is held until key_read takes it.
 */
#include "maildoor/call/fossil.h"

#include <cstddef>

namespace maildoor {

namespace {

constexpr uint8_t kAlwaysSet = 0x08;     // AL bit 3, set by every revision 5 driver
constexpr uint8_t kOutputRoom = 0x20;    // AH bit 5: room in the output buffer
constexpr uint8_t kOutputEmpty = 0x40;   // AH bit 6
constexpr uint8_t kInputWaiting = 0x01;  // AH bit 0
constexpr uint16_t kBufferSize = 4096;

// With carrier and a waiting character AL is 88h and AH is 61h, so the word is 6188h. The two
// output bits are constant and do not follow the line's real queue.
uint16_t status_word(bool carrier, bool input_waiting) {
  uint8_t al = kAlwaysSet | (carrier ? kCarrierDetect : 0);
  uint8_t ah = kOutputRoom | kOutputEmpty | (input_waiting ? kInputWaiting : 0);
  return static_cast<uint16_t>(ah << 8 | al);
}

// Low byte first: 4096 (1000h) is stored as 00h, 10h.
void put_word(std::array<uint8_t, 19>& r, size_t at, uint16_t v) {
  r[at] = static_cast<uint8_t>(v & 0xFF);
  r[at + 1] = static_cast<uint8_t>(v >> 8);
}

// A local call has no line, but SIGHUP and SIGTERM (the terminal closed, the BBS ending the
// call) count as its carrier dropping all the same.
bool local_carrier() { return !platform::hangup_signalled(); }

}  // namespace

uint16_t Fossil::local_key_code() {
  auto key = key_peek();
  if (!key) return kNothingWaiting;
  return static_cast<uint16_t>(key->scan << 8 | key->ch);
}

uint16_t LineFossil::transmit(uint8_t c) {
  if (!line_) return status_word(local_carrier(), false);
  bool carrier = line_->send(static_cast<std::byte>(c));
  // The input bit is given as 0 without asking the line; only status() looks for waiting input.
  return status_word(carrier, false);
}

uint16_t LineFossil::transmit_text(std::string_view text) {
  if (!line_) return status_word(local_carrier(), false);
  return status_word(line_->send_text(text), false);
}

uint8_t LineFossil::receive() {
  if (!line_) return 0;
  return static_cast<uint8_t>(line_->receive());
}

uint16_t LineFossil::status() {
  if (!line_) return status_word(local_carrier(), false);
  bool carrier = line_->carrier();
  return status_word(carrier, line_->peek().has_value());
}

uint16_t LineFossil::init() {
  if (!line_) return kFossilSignature;
  return line_->take() ? kFossilSignature : 0;
}

void LineFossil::deinit() {
  console_.flush();
  if (line_) line_->release();
}

void LineFossil::lower_dtr() {
  if (line_) line_->hang_up();
}

void LineFossil::flush_output() { flush_all(); }

void LineFossil::purge_output() {
  if (line_) line_->purge_output();
}

void LineFossil::purge_input() {
  if (line_) line_->purge_input();
}

uint16_t LineFossil::peek() {
  std::optional<std::byte> c;
  if (line_) c = line_->peek();
  if (!c) {
    flush_all();
    return kNothingWaiting;
  }
  // The byte is widened without its sign, so a received FFh becomes 00FFh and stays distinct from
  // FFFFh.
  return static_cast<uint16_t>(*c);
}

std::optional<platform::Key> LineFossil::key_peek() {
  // Asking the console takes the key from it, so the key is kept here and repeated peeks show the
  // same one.
  if (!held_key_) held_key_ = console_.key();
  if (!held_key_) flush_all();
  return held_key_;
}

platform::Key LineFossil::key_read() {
  if (!held_key_) held_key_ = console_.key();
  platform::Key key = held_key_.value_or(platform::Key{});
  held_key_.reset();
  return key;
}

void LineFossil::screen_write(uint8_t c) { console_.put(static_cast<std::byte>(c)); }

DriverInfo LineFossil::driver_info() {
  DriverInfo info;
  // Bytes 4 to 7 and byte 18 are not written and stay 0 from the record's initialiser.
  put_word(info.record, 0, static_cast<uint16_t>(info.record.size()));
  info.record[2] = kFossilRevision;
  info.record[3] = kDriverRevision;
  put_word(info.record, 8, kBufferSize);
  put_word(info.record, 10, kBufferSize);
  put_word(info.record, 12, kBufferSize);
  put_word(info.record, 14, kBufferSize);
  info.record[16] = 80;
  info.record[17] = static_cast<uint8_t>(console_.rows());
  info.ident = "Linux line driver (" + (line_ ? line_->kind() : std::string("local")) + ")";
  return info;
}

void LineFossil::flush_all() {
  if (line_) line_->flush();
  console_.flush();
}

}  // namespace maildoor
