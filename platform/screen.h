// The model of the local text screen: cells of code page 437 characters with DOS attributes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace platform {

struct Position {
  int col = 1;  // 1..80
  int row = 1;  // 1..rows
  bool operator==(const Position&) const = default;
};

struct Cell {
  uint8_t ch = ' ';     // code page 437
  uint8_t attr = 0x07;  // DOS attribute: background << 4 | foreground, bit 7 blink
};

// An 80-column terminal emulator (a real one underneath) fed with code page 437 bytes.
class ScreenModel {
 public:
  explicit ScreenModel(int rows);
  ~ScreenModel();
  ScreenModel(const ScreenModel&) = delete;
  ScreenModel& operator=(const ScreenModel&) = delete;

  // Interprets code page 437 bytes with ANSI sequences (colour, cursor movement, erase).
  void feed(std::span<const std::byte> cp437);
  // Same, for UTF-8 text (what a terminal shows); used by tests that watch a console.
  void feed_utf8(std::string_view utf8);

  int rows() const;
  int cols() const { return 80; }
  Cell cell(Position p) const;
  Position cursor() const;
  // Row r as code page 437 bytes, trailing blanks kept (80 characters).
  std::string row_text(int r) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
