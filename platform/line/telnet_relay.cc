// The caller side of a transfer relay on a telnet line: the program never sees the raw
// connection, only the data the telnet coding carries.
#include <memory>
#include <string>

#include "platform/line/line_telnet.h"
#include "platform/line/transfer_relay.h"

namespace platform {

namespace {

class TelnetCallerSide final : public CallerSide {
 public:
  explicit TelnetCallerSide(TelnetLine& line) : line_(line) {}

  std::array<int, 2> fds() const override { return {line_.socket_fd(), line_.socket_fd()}; }
  TelnetCodec* telnet() override { return &line_.codec(); }

  std::string begin(int program_fd) override {
    line_.flush();
    std::string pending = line_.take_pending_input();
    line_.set_relay_fd(program_fd);
    // Binary data from the caller keeps its CR NUL and CR LF pairs.
    line_.codec().set_fold_binary_cr(false);
    return pending;
  }

  void end() override {
    line_.set_relay_fd(-1);
    // What the caller sent after the program ended is not the door's: it belonged to the
    // transfer.
    TelnetCodec& codec = line_.codec();
    codec.data().clear();
    codec.wire().clear();
    codec.set_fold_binary_cr(true);
  }

  void lose() override { line_.lose_caller(); }

 private:
  TelnetLine& line_;
};

}  // namespace

std::unique_ptr<CallerSide> TelnetLine::relay_caller_side() {
  return std::make_unique<TelnetCallerSide>(*this);
}

}  // namespace platform
