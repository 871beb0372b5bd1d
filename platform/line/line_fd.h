// The descriptor-based lines behind make_line: sockets, pipes, terminals and serial ports.
#pragma once

#include <termios.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/line/line.h"

namespace platform {

// How long flush() waits on a peer that takes no bytes before it counts the peer as gone.
inline constexpr int kDefaultStallLimitMs = 60'000;

// A line on one descriptor each way (the same one for a socket or a terminal).
class FdLine : public Line {
 public:
  // `owned` descriptors are closed with the line; `stall_limit_ms` bounds a stuck flush().
  FdLine(std::string kind, int in_fd, int out_fd, bool owned,
         int stall_limit_ms = kDefaultStallLimitMs);
  ~FdLine() override;
  FdLine(const FdLine&) = delete;
  FdLine& operator=(const FdLine&) = delete;

  bool take() override;
  void release() override;
  bool carrier() override;
  bool send(std::byte c) override;
  bool send_text(std::string_view bytes) override;
  void flush() override;
  std::optional<std::byte> peek() override;
  std::byte receive() override;
  void purge_output() override;
  void purge_input() override;
  void hang_up() override;
  std::string kind() const override { return kind_; }
  std::string fault() const override { return fault_; }
  int child_fd() const override { return in_.fd; }
  int child_out_fd() const override { return out_.fd; }
  std::unique_ptr<CallerSide> relay_caller_side() override;  // a terminal's, in terminal_relay.cc
  // Bytes queued and not yet written.
  size_t queued() const { return outbox_.size() - outbox_pos_; }
  // Counts the peer as gone from now on, as a flush that no byte leaves does.
  void mark_gone() { gone_ = true; }

 protected:
  // One direction of the line and what take() found on it.
  struct End {
    int fd = -1;
    bool socket = false;
    bool tty = false;
    bool modes_saved = false;
    termios saved{};
  };

  // Makes the descriptors ready for take(); false when there is no usable connection.
  virtual bool open_line();
  // The modem's own carrier signal; descriptors without one have it while connected.
  virtual bool modem_carrier() { return true; }
  // Adjusts the raw terminal modes take() sets (a serial port adds its speed).
  virtual void adjust_modes(termios&) {}
  // Ends the connection for hang_up(), after the output went and the modes were restored.
  virtual void drop_connection();

  End in_;
  End out_;
  bool opened_ = false;  // take() found a usable connection once
  bool gone_ = false;    // the peer has hung up; stays so
  std::string fault_;    // why the last take() failed

 private:
  bool same_end() const { return in_.fd == out_.fd; }
  void set_raw(End& e);
  void restore_modes();
  void fill();
  // Queues bytes for send() and send_text(); returns the carrier after them.
  bool queue(std::string_view bytes);
  // One write of what is queued without waiting; false when the peer has gone.
  bool write_pending();
  void drop_output();
  // On a socket, the bytes it holds that the peer has not yet taken; else 0.
  int socket_backlog();
  void lose_peer();
  // True while sending and `at` lies within the reuse time of a poll.
  bool recent(int64_t at_ns);
  // The coarse clock; while sending, as last read (it is read again every few operations).
  int64_t stream_now();
  int64_t fresh_now();

  std::string kind_;
  bool owned_;
  int stall_limit_ms_;
  bool taken_ = false;
  std::string inbox_;
  size_t inbox_pos_ = 0;
  std::string outbox_;
  size_t outbox_pos_ = 0;
  // Output has been queued since the last flush, purge or take: the door is sending.
  bool sending_ = false;
  int64_t carrier_seen_at_ns_ = 0;  // the last poll that found carrier
  int64_t queued_at_ns_ = 0;        // when the oldest byte of the batch was queued
  int64_t now_ns_ = 0;              // the clock as stream_now() last read it
  unsigned stream_ops_ = 0;
  size_t write_at_ = 0;       // the queued size that writes the batch
  int64_t peeked_at_ns_ = 0;  // the last poll for input in peek()
};

// A serial port opened by path: raw 8N1 at `baud` (0 keeps the speed it has), carrier = DCD.
std::unique_ptr<Line> make_serial_line(std::string path, uint32_t baud);

// The termios speed for a drop-file rate: the exact rate, else the next higher standard one
// (a modem's port speed is locked at or above its connect speed), at most 115200; B0 for 0.
speed_t speed_for_baud(uint32_t baud);

}  // namespace platform
