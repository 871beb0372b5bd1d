// The door's console as the BBS-data steps and the message base see it.
#pragma once

#include <string_view>

#include "maildoor/core/caller_talk.h"

namespace maildoor {

struct Caller;

// Passes the BBS-data and message-base output to the door's own output paths and log.
class DoorConsoleOutput final : public CallerTalk {
 public:
  explicit DoorConsoleOutput(Caller& caller) : door_(caller) {}
  void send_text(std::string_view text) override;
  void colour(int code) override;
  void local_print(std::string_view text) override;
  void write_log(std::string_view text) override;
  std::string read_field(size_t n) override;

 private:
  Caller& door_;
};

}  // namespace maildoor
