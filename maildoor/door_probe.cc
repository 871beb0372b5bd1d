// A test tool on the real line, console and clock: the door's start-up with no BBS data, then
// keys echoed until Q. "S" sends text until the caller is gone; "B" sends every byte value, 0 to
// 255, through the FOSSIL before its echo. Built with the tests only.
#include <string>

#include "maildoor/call/caller.h"
#include "maildoor/call/end_call.h"
#include "maildoor/call/input.h"
#include "maildoor/call/output.h"
#include "maildoor/call/start_call.h"
#include "maildoor/door_main.h"
#include "platform/line/line.h"

namespace {

class NoBbsData final : public maildoor::StartupSteps {
 public:
  void read_exit_information(maildoor::Caller&, maildoor::CallState&) override {}
  void load_configuration(maildoor::Caller&, maildoor::CallState&) override {}
  void read_setup(maildoor::Caller&, maildoor::CallState&) override {}
};

}  // namespace

int main(int argc, char**) {
  platform::install_hangup_signals();
  maildoor::SignalKeysOff break_checking_off;
  NoBbsData steps;
  return maildoor::run_door(argc, steps, [](maildoor::Caller& caller, maildoor::CallState&) {
    maildoor::send_text(caller, "READY\r\n");
    for (;;) {
      uint8_t k = maildoor::get_key(caller);
      if (k == 'Q') maildoor::end_call(caller, maildoor::Ending::Declined);
      if (k == 'B') {
        for (int c = 0; c < 256; ++c) caller.fossil.transmit(static_cast<uint8_t>(c));
      }
      if (k == 'S') {
        for (;;) maildoor::send_text(caller, std::string(1000, '*') + "\r\n");
      }
      maildoor::send_text(caller, maildoor::cformat("<%c>", k));
    }
  });
}
