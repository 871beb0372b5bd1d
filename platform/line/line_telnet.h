// The telnet:N line: the door speaks telnet on a raw connection a BBS hands over.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include "platform/line/line_fd.h"

struct telnet_t;
union telnet_event_t;

namespace platform {

// The door's side of the telnet protocol, bytes in and bytes out: data comes out clean,
// commands and subnegotiations are taken out and answered, 0xFF is doubled on the way out.
class TelnetCodec {
 public:
  TelnetCodec();
  ~TelnetCodec();
  TelnetCodec(const TelnetCodec&) = delete;
  TelnetCodec& operator=(const TelnetCodec&) = delete;

  // Queues the door's opening: binary both ways, the door echoes, no go-aheads.
  void start();
  // Decodes bytes from the caller into data(); answers to negotiations go to wire().
  void receive(std::string_view raw);
  // Encodes the door's bytes into wire().
  void send(std::string_view data);
  // Why the codec cannot work (the telnet library could not be had); empty when it can.
  std::string fault();

  // Decoded bytes from the caller that nobody has taken yet.
  std::string& data() { return data_; }
  // Bytes for the connection that nobody has written yet.
  std::string& wire() { return wire_; }

  // When false, CR NUL and CR LF stay as they are while the caller sends in binary mode
  // (binary data such as a Zmodem upload holds those pairs); the door's keys always fold.
  void set_fold_binary_cr(bool fold) { fold_binary_cr_ = fold; }
  // True while the caller has agreed to send in binary mode.
  bool caller_binary() const { return caller_binary_; }

 private:
  // Opens the library and the codec's state on first use, so that a line that is only looked
  // at never loads the library; false when it cannot be had.
  bool open();
  static void on_event(telnet_t* t, telnet_event_t* ev, void* self);
  void on_data(const char* bytes, size_t size);
  // The caller's bytes with every subnegotiation cut to what the library can hold, so that the
  // rest of a longer one is dropped instead of turning into data.
  std::string cut_long_subnegotiations(std::string_view raw);

  // Where the caller's byte stream stands, for cut_long_subnegotiations.
  enum class Scan { Data, Iac, Option, SbOption, Sb, SbIac };
  Scan scan_ = Scan::Data;
  size_t sb_length_ = 0;

  telnet_t* telnet_ = nullptr;
  bool tried_ = false;
  std::string data_;
  std::string wire_;
  bool after_cr_ = false;
  bool fold_binary_cr_ = true;
  bool caller_binary_ = false;
};

// A line on an inherited telnet connection; the carrier, queueing and hang-up are fd:N's.
class TelnetLine final : public Line {
 public:
  explicit TelnetLine(int fd, int stall_limit_ms = kDefaultStallLimitMs);

  bool take() override;
  void release() override { raw_.release(); }
  bool carrier() override { return raw_.carrier(); }
  bool send(std::byte c) override;
  void flush() override { raw_.flush(); }
  std::optional<std::byte> peek() override;
  std::byte receive() override;
  void purge_output() override;
  void purge_input() override;
  void hang_up() override { raw_.hang_up(); }
  std::string kind() const override { return "telnet:" + std::to_string(fd_); }
  std::string fault() const override { return fault_.empty() ? raw_.fault() : fault_; }
  // The raw connection is never a transfer program's: only a running relay's end is.
  int child_fd() const override { return relay_fd_; }
  std::array<int, 2> caller_fds() const override { return {fd_, fd_}; }
  std::unique_ptr<CallerSide> relay_caller_side() override;  // in telnet_relay.cc

  // For the relay, which works the connection while the door waits on a transfer program.
  int socket_fd() const { return fd_; }
  TelnetCodec& codec() { return codec_; }
  // Decodes what has already arrived and hands over every data byte not yet received.
  std::string take_pending_input();
  void set_relay_fd(int fd) { relay_fd_ = fd; }
  // The relay found that the caller takes nothing: the carrier counts as lost from now on.
  void lose_caller() { raw_.mark_gone(); }

 private:
  // Reads what waits on the connection through the codec; false when nothing came.
  bool pump_input();
  // Queues raw bytes as one piece that a purge never cuts in two.
  void queue_wire(std::string_view raw);

  int fd_;
  FdLine raw_;
  TelnetCodec codec_;
  bool started_ = false;
  std::string fault_;  // the codec's, when it cannot work
  int relay_fd_ = -1;
  size_t data_pos_ = 0;
  std::string raw_piece_;  // what one read of the connection brought, reused
  // Raw bytes handed to raw_ so far, and where each queued multi-byte piece ends.
  size_t given_ = 0;
  struct Piece {
    size_t begin;
    size_t end;
    std::string bytes;
  };
  std::deque<Piece> pieces_;
};

}  // namespace platform
