// An in-memory terminal with scripted keys, for tests.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "scanlet/terminal.h"

namespace scanlet {

class FakeTerminal : public Terminal {
 public:
  // Every byte shown, in order, without colours.
  std::string out;
  // The same with "{fg/bg}" at each colour change, "{clear}" and "{key}" for each key read.
  std::string log;
  // Keys still to come; when empty, key() answers that no key can come.
  std::deque<uint8_t> keys;
  int keys_read = 0;

  void text(std::string_view s) override { show(s); }
  void glyphs(std::string_view s) override { show(s); }
  void name(std::string_view s) override { show(s); }
  void colour(uint8_t fg, uint8_t bg) override {
    if (fg == fg_ && bg == bg_) return;
    fg_ = fg;
    bg_ = bg;
    log += "{" + std::to_string(fg) + "/" + std::to_string(bg) + "}";
  }
  void clear() override { log += "{clear}"; }
  std::optional<uint8_t> key() override {
    ++keys_read;
    log += "{key}";
    if (keys.empty()) return std::nullopt;
    uint8_t k = keys.front();
    keys.pop_front();
    return k;
  }

 private:
  void show(std::string_view s) {
    out += s;
    log += s;
  }
  int fg_ = -1;
  int bg_ = -1;
};

}  // namespace scanlet
