#include "maildoor/call/input.h"

#include <algorithm>

#include "maildoor/call/caller.h"
#include "maildoor/call/diagnostics.h"
#include "maildoor/call/fossil.h"
#include "maildoor/call/output.h"
#include "maildoor/call/system_log.h"
#include "platform/clock.h"

namespace maildoor {

namespace {

constexpr int kPollMs = 10;       // the pause between two polls of an idle line
constexpr int kFrameGapMs = 200;  // the longest pause inside an end frame from the caller
constexpr int kBellPauseMs = 60;

void warning_bells(Caller& caller) {
  for (int i = 0; i < 3; ++i) {
    if (i > 0) {
      caller.fossil.flush_output();
      caller.clock.sleep_ms(kBellPauseMs);
    }
    send_text(caller, "\a");
  }
}

}  // namespace

// The old day's last period runs from kOldDay to midnight; a wait that starts in it has its
// deadline in the new day. It starts one tick earlier than the period itself, so that an
// unwrapped deadline is at most the day's next-to-last tick and the tick after it exists.
constexpr uint32_t kOldDay = kDayTicks - kTimeoutTicks - 1;

KeyDeadline::KeyDeadline(uint32_t now) {
  wrapped_ = now >= kOldDay;
  deadline_ = static_cast<int64_t>(now) + kTimeoutTicks - (wrapped_ ? kDayTicks : 0);
  // A warning mark before midnight's zero is given at the first tick after it.
  warn_ = std::max<int64_t>(deadline_ - kWarningTicks, 0);
}

KeyDeadline::Event KeyDeadline::poll(uint32_t now) {
  // Before midnight's roll-over a wrapped deadline cannot have come.
  if (wrapped_ && now >= kOldDay) return Event::None;
  if (now > deadline_) return Event::TimedOut;
  if (now > warn_ && !warned_) {
    warned_ = true;
    return Event::Warn;
  }
  return Event::None;
}

void fossil_start(Caller& caller) {
  Fossil& f = caller.fossil;
  if (f.started()) {
    caller.call.fossil_ready = true;
    f.purge_output();
    f.purge_input();
    return;
  }
  local_print(caller, "\n**FATAL ERROR 86** - Unable to Initialize FOSSIL Driver!\n");
  local_print(caller, "\a");
  local_print(caller, caller.call.fossil_ready
                          ? "\nProbable cause: Loss of Carrier Detect Signal on Modem!!\n\n"
                          : "\nProbable cause: No FOSSIL Found or No Carrier Detected!!\n\n");
  write_log(caller, "DVN ***ERROR*** Unable to Init FOSSIL Driver!");
  end_call(caller, Ending::FossilFailed, line_diagnostic(caller));
}

bool carrier_present(Caller& caller) { return caller.fossil.carrier(); }

KeyResult wait_key(Caller& caller) {
  Fossil& f = caller.fossil;
  const bool remote = !caller.call.local();
  KeyDeadline deadline(caller.clock.ticks());
  for (;;) {
    if (f.key_waiting()) {
      platform::Key k = f.key_read();
      return KeyResult{k.ch, k.scan, KeySource::Local};
    }
    if (!carrier_present(caller)) carrier_lost(caller, 3);
    if (remote) {
      if (auto c = caller_char(caller)) return KeyResult{*c, -1, KeySource::Modem};
    }
    switch (deadline.poll(caller.clock.ticks())) {
      case KeyDeadline::Event::TimedOut:
        input_timed_out(caller, Ending::InputTimedOut);
      case KeyDeadline::Event::Warn:
        warning_bells(caller);
        break;
      case KeyDeadline::Event::None:
        break;
    }
    caller.clock.sleep_ms(kPollMs);
  }
}

std::optional<uint8_t> caller_char(Caller& caller) {
  Fossil& f = caller.fossil;
  EndFrames& e = caller.end_frames;
  if (e.keys.empty()) {
    if (!f.char_waiting()) return std::nullopt;
    const uint8_t c = f.receive();
    if (e.after == EndFrames::After::none) return c;
    EndFrameFilter::Fed fed = e.filter.feed(c);
    // A frame comes in one piece from the caller's program: the rest of one begun is waited for
    // a moment, and what does not make a whole frame was keys after all.
    for (int quiet = 0; e.filter.holding() && !fed.frame;) {
      if (f.char_waiting()) {
        EndFrameFilter::Fed more = e.filter.feed(f.receive());
        fed.keys += more.keys;
        fed.frame = more.frame;
        quiet = 0;
      } else if (quiet >= kFrameGapMs || !carrier_present(caller)) {
        fed.keys += e.filter.flush();
      } else {
        caller.clock.sleep_ms(kPollMs);
        quiet += kPollMs;
      }
    }
    if (fed.frame && e.after == EndFrames::After::download) {
      (void)f.transmit_text("OO");
      f.flush_output();
    }
    e.keys += fed.keys;
    if (e.keys.empty()) return std::nullopt;
  }
  const auto c = static_cast<uint8_t>(e.keys.front());
  e.keys.erase(0, 1);
  return c;
}

uint8_t get_key(Caller& caller) {
  uint8_t c = wait_key(caller).ch;
  if (c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - 32);
  return c;
}

std::string read_field(Caller& caller, size_t n) {
  std::string text;
  while (text.size() < n) {
    const char c = static_cast<char>(wait_key(caller).ch);
    if (c == '\b') {
      send_text(caller, text.empty() ? std::string_view("\a") : std::string_view("\b \b"));
      if (!text.empty()) text.pop_back();
      continue;
    }
    send_text(caller, std::string_view(&c, 1));
    if (c == '\r') break;
    text.push_back(c);
  }
  return text.substr(0, text.find('\0'));
}

void carrier_lost(Caller& caller, int k) {
  caller.fossil.deinit();
  const int code = 100 + k;
  local_print(caller, cformat("\r\n\n***ERROR*** CODE=%d -+- Carrier Lost!\r\n", code));
  write_log(caller, cformat("%s ***ERROR*** CODE=%d -+- Carrier Lost!", caller.call.tag(), code));
  end_call(caller, k == 1   ? Ending::CarrierDroppedSending
                   : k == 2 ? Ending::NoCarrierBeforeSend
                            : Ending::CarrierLostWaiting);
}

void input_timed_out(Caller& caller, Ending e) {
  send_text(caller, "\a");
  send_text(caller, "\n\r\r***ERROR*** -=> Input Timed Out!\r\n");
  write_log(caller, "DVN ***ERROR*** -=> Input Timed Out!");
  send_text(caller, "\a");
  caller.fossil.flush_output();
  caller.clock.sleep_ms(caller.call.baud >= 9600 ? 1000 : 2000);
  caller.fossil.deinit();
  end_call(caller, e);
}

void fossil_stop(Caller& caller) { caller.fossil.deinit(); }
void fossil_hang_up(Caller& caller) { caller.fossil.lower_dtr(); }
void fossil_purge_input(Caller& caller) { caller.fossil.purge_input(); }

}  // namespace maildoor
