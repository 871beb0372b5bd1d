// Fields of the door's per-message texts put together as printf's conversions render them, and
// the numbers read back from such texts.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace maildoor {

inline constexpr size_t kNoLimit = static_cast<size_t>(-1);

// A line put together field by field in a fixed buffer, each field as the printf conversion
// named at its function renders it. A line holds at most kCapacity characters and what would
// pass that is cut: the door's lines are far shorter, being made of names, subjects and tags of
// bounded length, and so is the head of a bundled message, whose few lines are put together in
// one builder to be written at once.
class LineBuilder {
 public:
  static constexpr size_t kCapacity = 512;

  LineBuilder() { buf_.fill(' '); }
  LineBuilder(const LineBuilder&) = delete;
  LineBuilder& operator=(const LineBuilder&) = delete;

  // Empties the line.
  LineBuilder& clear() {
    std::memset(buf_.data(), ' ', used_);  // the buffer past the line stays blank
    used_ = 0;
    return *this;
  }

  // Appends `s` as it is, as "%s" does a text known to hold no NUL.
  LineBuilder& put(std::string_view s) {
    if (s.size() > room()) return put_cut(s);
    std::memcpy(buf_.data() + used_, s.data(), s.size());
    used_ += s.size();
    return *this;
  }
  LineBuilder& put(char c) {
    if (used_ < kCapacity) buf_[used_++] = c;
    return *this;
  }

  // Appends `s` as "%-W.Ps" does with W = `width` and P = `limit`: cut at its first NUL (a C
  // string ends there), then to `limit` characters, then padded with blanks to `width`.
  LineBuilder& put_left(std::string_view s, size_t width = 0, size_t limit = kNoLimit);

  // Appends `v` in decimal as "%Wd" (and "%Wu" for values that fit) does: blanks on the left
  // up to `width`.
  LineBuilder& put_number(int64_t v, size_t width = 0);

  // Appends `v` as "%-Wd" does: blanks on the right up to `width`.
  LineBuilder& put_number_left(int64_t v, size_t width);

  // The line as it stands, valid until the builder next changes.
  std::string_view view() const { return std::string_view(buf_.data(), used_); }
  // The number of characters in the line.
  size_t size() const { return used_; }

 private:
  size_t room() const { return kCapacity - used_; }
  LineBuilder& put_cut(std::string_view s);
  // Appends `v` in decimal.
  LineBuilder& put_decimal(int64_t v);
  // Pads with blanks up to column `column`: as the buffer past the line is blank, a step.
  void pad_to(size_t column);

  std::array<char, kCapacity> buf_;
  size_t used_ = 0;
};

// The decimal number at the start of a text as the C library's atoi reads it (leading blanks,
// a sign, digits); 0 when the text does not start with a number. Saturates instead of overflowing.
long decimal_value(std::string_view text);

}  // namespace maildoor
