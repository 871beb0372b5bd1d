// The console the packet lister writes to and takes its keys from.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace scanlet {

// PC console colours; kBlink added to a foreground makes it blink.
enum Colour : uint8_t {
  kBlack = 0,
  kBlue = 1,
  kRed = 4,
  kLightGrey = 7,
  kLightGreen = 10,
  kLightCyan = 11,
  kLightRed = 12,
  kLightMagenta = 13,
  kYellow = 14,
  kWhite = 15,
  kBlink = 128,
};

class Terminal {
 public:
  virtual ~Terminal() = default;
  // Program text in code page 437; "\n", "\r" and "\a" act as on the DOS console.
  virtual void text(std::string_view cp437) = 0;
  // Bytes taken from a packet, each shown as its character and never acted upon.
  virtual void glyphs(std::string_view cp437) = 0;
  // Bytes taken from a packet that are all plain ASCII (0x20-0x7E), which show as they are.
  virtual void plain_glyphs(std::string_view ascii) { glyphs(ascii); }
  // A file name as the host's file system spells it.
  virtual void name(std::string_view host_name) = 0;
  // Foreground 0-15 (plus kBlink) and background 0-7; a background of 15 shows as 7.
  virtual void colour(uint8_t foreground, uint8_t background) = 0;
  // Clears the screen in the current background.
  virtual void clear() = 0;
  // The character code of the next key, read without echo (3 is Ctrl-C); nullopt when no
  // key can come any more, which the caller takes as a key pressed.
  virtual std::optional<uint8_t> key() = 0;
};

}  // namespace scanlet
