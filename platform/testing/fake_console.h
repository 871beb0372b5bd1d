// The console for tests: the screen model alone, with keys given by the test.
#pragma once

#include <deque>
#include <span>
#include <string_view>

#include "platform/screen/console.h"

namespace platform {

class FakeConsole final : public Console {
 public:
  explicit FakeConsole(int rows = 25) : model_(rows) {}

  // Queues a key for key() to give.
  void push_key(Key k) { keys_.push_back(k); }
  // Queues each byte as a key with scan code 0.
  void push_keys(std::string_view chars);
  // The colours set for direct output, as a DOS attribute.
  uint8_t direct_attr() const { return attr_; }
  int flushes() const { return flushes_; }
  // True after restore() until resume().
  bool restored() const { return restored_; }

  void put(std::byte c) override;
  void put_text(std::string_view cp437) override { model_.feed(std::as_bytes(std::span(cp437))); }
  void direct(std::string_view text) override { model_.direct(text, attr_); }
  void set_colour(uint8_t foreground, uint8_t background) override;
  void set_window(int top, int bottom) override { model_.set_window(top, bottom); }
  Position cursor() const override { return model_.cursor(); }
  void move_to(Position p) override { model_.move_to(p); }
  void delete_line() override { model_.delete_line(); }
  void delete_line_at(int row, Position then) override { model_.delete_line_at(row, then); }
  std::optional<Key> key() override;
  int rows() const override { return model_.rows(); }
  void flush() override { ++flushes_; }
  void restore() override { restored_ = true; }
  void resume() override { restored_ = false; }
  const ScreenModel& screen() const override { return model_; }

 private:
  ScreenModel model_;
  std::deque<Key> keys_;
  uint8_t attr_ = 0x07;
  int flushes_ = 0;
  bool restored_ = false;
};

}  // namespace platform
