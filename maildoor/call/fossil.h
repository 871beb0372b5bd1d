// The FOSSIL driver as the door calls it: the caller's line and the local console behind the
// driver's function numbers and results.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/line/line.h"
#include "platform/screen/console.h"

namespace maildoor {

inline constexpr uint16_t kFossilSignature = 0x1954;  // 04h's AX when the driver is there
inline constexpr uint16_t kNothingWaiting = 0xFFFF;   // 0Ch's and 0Dh's AX with nothing waiting
inline constexpr uint8_t kCarrierDetect = 0x80;       // bit 7 of AL after 01h and 03h
inline constexpr uint8_t kFossilRevision = 5;         // the revision of the FOSSIL interface kept
inline constexpr uint8_t kDriverRevision = 1;

// AL and AH of a register value.
constexpr uint8_t low_byte(uint16_t ax) { return static_cast<uint8_t>(ax & 0xFF); }
constexpr uint8_t high_byte(uint16_t ax) { return static_cast<uint8_t>(ax >> 8); }

// What 1Bh fills: the 19-byte record and the identification text its far pointer names. The
// record's layout: 0 word record size (19); 2 byte FOSSIL revision; 3 byte driver
// revision; 4 dword far pointer to the identification text (offset, segment; 0 here, the text
// is `ident`); 8 word input buffer size; 10 word input bytes free; 12 word output buffer size;
// 14 word output bytes free; 16 byte screen columns; 17 byte screen rows; 18 byte baud mask.
struct DriverInfo {
  std::array<uint8_t, 19> record{};
  std::string ident;
};

// The driver functions the door uses, by number, with the results the door relies on.
class Fossil {
 public:
  virtual ~Fossil() = default;

  // 01h: sends one character; AX with AL bit 7 = carrier detect after the transmit.
  virtual uint16_t transmit(uint8_t c) = 0;
  // 01h for each character of `text` in turn, the carrier tested once after the last; AX as
  // 01h gives it (carrier detect in AL bit 7).
  virtual uint16_t transmit_text(std::string_view text) {
    uint16_t ax = status();
    for (char c : text) ax = transmit(static_cast<uint8_t>(c));
    return ax;
  }
  // 02h: the character that 0Ch showed waiting; 0 when none waits (it never blocks).
  virtual uint8_t receive() = 0;
  // 03h: AX with AL bit 7 = carrier detect and AH bit 0 = a character waits.
  virtual uint16_t status() = 0;
  // 04h: AX = 1954h when the line was taken; a local call always answers 1954h.
  virtual uint16_t init() = 0;
  // 05h: sends queued output and gives the line back as it was found.
  virtual void deinit() = 0;
  // 06h with AL = 0: the hang-up.
  virtual void lower_dtr() = 0;
  // 08h: sends all queued output now (before an external program).
  virtual void flush_output() = 0;
  // 09h and 0Ah.
  virtual void purge_output() = 0;
  virtual void purge_input() = 0;
  // 0Ch: AX = the waiting character (AH 0), or FFFFh when none waits. Queued output is sent
  // when nothing waits, so a key wait never leaves the caller without the text before it.
  virtual uint16_t peek() = 0;
  // 0Dh: the waiting local key without taking it, or nullopt (the driver's AL = FFh) when none
  // waits; queued output is sent then, as for 0Ch.
  virtual std::optional<platform::Key> key_peek() = 0;
  // 0Eh: takes the local key that 0Dh showed (AL character, AH scan code); a key of 0 and
  // scan code 0 when none waits, so a console at its end cannot hang the door.
  virtual platform::Key key_read() = 0;
  // 13h: one character to the local screen, ANSI sequences interpreted.
  virtual void screen_write(uint8_t c) = 0;
  // 13h for each character of `text` in turn.
  virtual void screen_write_text(std::string_view text) {
    for (char c : text) screen_write(static_cast<uint8_t>(c));
  }
  // 1Bh: the driver information record and identification text.
  virtual DriverInfo driver_info() = 0;
  // The caller's line, for a transfer program after 05h; nullptr on a local call.
  virtual platform::Line* line() { return nullptr; }

  // 0Dh as a register value: FFFFh when no key waits, else scan code << 8 | character, so
  // that a key whose character is FFh is not taken for "no key".
  uint16_t local_key_code();

  // The driver's results by name, each one call of the function it names.
  // 04h: the driver took the line.
  bool started() { return init() == kFossilSignature; }
  // 03h: the carrier is there.
  bool carrier() { return (low_byte(status()) & kCarrierDetect) != 0; }
  // 01h: sends `c`; the carrier is still there after it.
  bool send_keeps_carrier(uint8_t c) { return (low_byte(transmit(c)) & kCarrierDetect) != 0; }
  // 01h for each character of `text`: the carrier is still there after the last.
  bool send_text_keeps_carrier(std::string_view text) {
    return (low_byte(transmit_text(text)) & kCarrierDetect) != 0;
  }
  // 0Ch: a character from the caller waits.
  bool char_waiting() { return peek() != kNothingWaiting; }
  // 0Dh: a local key waits.
  bool key_waiting() { return local_key_code() != kNothingWaiting; }
};

// The driver over the caller's line (nullptr on a local call) and the local console.
class LineFossil final : public Fossil {
 public:
  LineFossil(platform::Line* line, platform::Console& console) : line_(line), console_(console) {}

  uint16_t transmit(uint8_t c) override;
  uint16_t transmit_text(std::string_view text) override;
  uint8_t receive() override;
  uint16_t status() override;
  uint16_t init() override;
  void deinit() override;
  void lower_dtr() override;
  void flush_output() override;
  void purge_output() override;
  void purge_input() override;
  uint16_t peek() override;
  std::optional<platform::Key> key_peek() override;
  platform::Key key_read() override;
  void screen_write(uint8_t c) override;
  void screen_write_text(std::string_view text) override { console_.put_text(text); }
  DriverInfo driver_info() override;
  platform::Line* line() override { return line_; }

 private:
  void flush_all();

  platform::Line* line_;
  platform::Console& console_;
  std::optional<platform::Key> held_key_;  // shown by 0Dh, not yet taken by 0Eh
};

}  // namespace maildoor
