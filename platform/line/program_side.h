// The transfer program's half of a relay's loop, the same whatever the caller's side speaks.
#pragma once

#include <poll.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

inline constexpr size_t kRelayChunk = 16384;        // what one read takes at the most
inline constexpr size_t kRelayBufferLimit = 65536;  // what is held each way before reading stops
inline constexpr int kRelayPollMs = 100;            // how long one poll waits

// True when errno says a non-blocking call should simply be tried again later.
bool relay_would_block();

// The door's end of the socket pair whose other end is a transfer program's standard input and
// output: what the caller sent that the program has not yet taken, whether the program is still
// there, and how long the caller has left the program's bytes waiting. The relay's caller side
// keeps its own count of the bytes waiting for the caller and passes it in.
class ProgramSide {
 public:
  using Clock = std::chrono::steady_clock;

  enum class Next {
    Relay,       // go on
    Done,        // the program has ended and everything it wrote has gone (or the door hangs up)
    CallerGone,  // the caller has taken nothing for the stall limit
  };

  // `fd` is the door's end; it stays open (the relay closes it after its thread has ended).
  ProgramSide(int fd, int stall_limit_ms, Clock::time_point now);

  // What the relay does next, asked before each poll with the bytes waiting for the caller.
  Next next(size_t waiting_for_caller, Clock::time_point now);
  // The caller has just taken some of the program's bytes.
  void caller_took(Clock::time_point now) { taken_at_ = now; }

  // True while the program's end can still be read.
  bool open() const { return open_; }
  // The bytes the caller sent that the program has not yet taken.
  size_t waiting_for_program() const { return to_program_.size(); }
  // Queues bytes the caller sent; they are dropped once the program takes no more input.
  void from_caller(std::string_view bytes);

  // The poll entry for the program's end; a closed end is left out (it would report its hang-up
  // forever), and it is not read while `waiting_for_caller` is at the buffer limit.
  pollfd poll_entry(size_t waiting_for_caller) const;
  // After the poll, with the entry's revents: reads what the program wrote, which is returned
  // (valid until the next call; empty when nothing came), and writes what waits for it.
  std::string_view serve(short revents);

  // Lets the program see the caller go as an end of file and a broken pipe.
  void end();

 private:
  int fd_;
  Clock::duration stall_limit_;
  bool open_ = true;   // the program's end can still be read
  bool takes_ = true;  // the program's end can still be written
  std::string to_program_;
  Clock::time_point taken_at_;  // when the caller last took bytes (or had none waiting)
  char buf_[kRelayChunk];
};

}  // namespace platform
