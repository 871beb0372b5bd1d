/*
 * Turns the text of the line setting into a Line: standard input and output, a numbered
 * descriptor, a telnet connection, or otherwise a serial device path. A malformed number gives no
 * null pointer but an AbsentLine, so the failure shows when take() returns false.
 */
#include <unistd.h>

#include <charconv>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/line/line.h"
#include "platform/line/line_fd.h"
#include "platform/line/line_telnet.h"

namespace platform {

namespace {

// A line that can never be taken: a malformed MAILDOOR_LINE or a kind not built yet.
class AbsentLine final : public Line {
 public:
  explicit AbsentLine(std::string kind) : kind_(std::move(kind)) {}
  std::string fault() const override { return "not a descriptor number"; }
  bool take() override { return false; }
  void release() override {}
  bool carrier() override { return false; }
  bool send(std::byte) override { return false; }
  void flush() override {}
  std::optional<std::byte> peek() override { return std::nullopt; }
  std::byte receive() override { return std::byte{0}; }
  void purge_output() override {}
  void purge_input() override {}
  void hang_up() override {}
  std::string kind() const override { return kind_; }
  int child_fd() const override { return -1; }

 private:
  std::string kind_;
};

}  // namespace

std::unique_ptr<Line> make_line(std::string_view line_name, uint32_t baud) {
  if (line_name.empty() || line_name == "stdio") {
    return std::make_unique<FdLine>("stdio", STDIN_FILENO, STDOUT_FILENO, false);
  }
  // Returns nullopt when the prefix is another one, -1 when it matches but the number is bad, and
  // otherwise the descriptor. A bad number therefore still enters its branch below and does not
  // fall through to the serial line.
  auto descriptor = [&](std::string_view prefix) -> std::optional<int> {
    if (!line_name.starts_with(prefix)) return std::nullopt;
    std::string_view digits = line_name.substr(prefix.size());
    int fd = -1;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), fd);
    // from_chars stops at the first character it cannot use, so "3x" yields 3 with `end` short of
    // the text; "-1" parses but is negative, and a number too large for int sets `ec`.
    if (digits.empty() || ec != std::errc{} || end != digits.data() + digits.size() || fd < 0) {
      return -1;
    }
    return fd;
  };
  if (auto fd = descriptor("fd:")) {
    if (*fd < 0) return std::make_unique<AbsentLine>(std::string(line_name));
    return std::make_unique<FdLine>("fd:" + std::to_string(*fd), *fd, *fd, false);
  }
  if (auto fd = descriptor("telnet:")) {
    if (*fd < 0) return std::make_unique<AbsentLine>(std::string(line_name));
    return std::make_unique<TelnetLine>(*fd);
  }
  return make_serial_line(std::string(line_name), baud);
}

}  // namespace platform
