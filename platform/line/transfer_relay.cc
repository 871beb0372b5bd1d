/*
 * Carries bytes both ways between an external program and the caller's line, so that the program
 * talks to a socket pair and not to the line. start makes the pair and a thread running pump,
 * which polls the caller's input, the caller's output and the program's end in one loop, through
 * the telnet codec when there is one. The loop ends when the program side is done, the caller is
 * lost or silent, or poll fails; finish then joins the thread and ends the caller side.
 */
#include "platform/line/transfer_relay.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "platform/line/line_telnet.h"
#include "platform/line/program_side.h"

namespace platform {

namespace {

// One read without waiting; the caller's end may be a socket, a pipe or a terminal.
ssize_t read_some(int fd, char* buf, size_t len) {
  ssize_t n = recv(fd, buf, len, MSG_DONTWAIT);
  if (n < 0 && errno == ENOTSOCK) n = read(fd, buf, len);
  return n;
}

ssize_t write_some(int fd, const std::string& bytes) {
  ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  if (n < 0 && errno == ENOTSOCK) n = write(fd, bytes.data(), bytes.size());
  return n;
}

}  // namespace

std::unique_ptr<TransferRelay> TransferRelay::start(std::unique_ptr<CallerSide> caller,
                                                    int stall_limit_ms) {
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return nullptr;
  std::string pending = caller->begin(sv[1]);
  std::unique_ptr<TransferRelay> relay(
      new TransferRelay(std::move(caller), sv[0], sv[1], stall_limit_ms));
  // The thread uses the relay through a raw pointer, so it starts after construction, and the join
  // in the destructor keeps the object alive until pump has returned.
  relay->thread_ =
      std::thread([r = relay.get(), p = std::move(pending)]() mutable { r->pump(std::move(p)); });
  return relay;
}

TransferRelay::TransferRelay(std::unique_ptr<CallerSide> caller, int door_end, int child_end,
                             int stall_limit_ms)
    : caller_(std::move(caller)),
      door_end_(door_end),
      child_fd_(child_end),
      stall_limit_ms_(stall_limit_ms) {}

TransferRelay::~TransferRelay() { finish(); }

void TransferRelay::finish() {
  // The order matters: the program's end cannot read as closed while this copy is open, and pump
  // uses door_end_ until the join. The -1 marks make a second call, such as the destructor's, do
  // nothing.
  if (child_fd_ >= 0) {
    close(child_fd_);
    child_fd_ = -1;
  }
  if (thread_.joinable()) thread_.join();
  if (door_end_ >= 0) {
    close(door_end_);
    door_end_ = -1;
    caller_->end();
  }
}

void TransferRelay::pump(std::string from_caller) {
  using Clock = ProgramSide::Clock;
  const auto [in_fd, out_fd] = caller_->fds();
  TelnetCodec* const codec = caller_->telnet();
  // A telnet connection is read to the end of the relay; plain input only while the program runs.
  const bool owns_input = codec != nullptr;
  const auto limit = std::chrono::milliseconds(stall_limit_ms_);
  std::string plain_out;
  std::string& to_caller = codec ? codec->wire() : plain_out;
  // When bytes last moved at all.
  auto moved_at = Clock::now();
  ProgramSide program(door_end_, stall_limit_ms_, moved_at);
  program.from_caller(from_caller);
  char buf[kRelayChunk];
  const auto lose = [&] {
    caller_gone_ = true;
    caller_->lose();
  };
  for (;;) {
    const ProgramSide::Next next = program.next(to_caller.size(), Clock::now());
    if (next == ProgramSide::Next::Done) break;
    if (next == ProgramSide::Next::CallerGone) {
      lose();
      break;
    }
    // Once the program has finished, a caller sending nothing more ends the relay too.
    if (owns_input && !program.open() && Clock::now() - moved_at >= limit) break;
    // Not reading the caller while kRelayBufferLimit bytes wait for the program keeps the backlog
    // bounded.
    const bool read_caller =
        (owns_input || program.open()) && program.waiting_for_program() < kRelayBufferLimit;
    // A connection the relay owns is watched for its hang-up even while it is not read.
    const short caller_events = read_caller ? POLLIN : 0;
    // poll skips a negative descriptor and reports hang-ups even when no events are asked for.
    // Output is watched just while bytes wait, since an idle writable descriptor would wake the
    // loop at once on each round.
    pollfd p[3] = {{read_caller || owns_input ? in_fd : -1, caller_events, 0},
                   {to_caller.empty() ? -1 : out_fd, POLLOUT, 0},
                   program.poll_entry(to_caller.size())};
    int n = poll(p, 3, kRelayPollMs);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (n == 0) continue;
    bool progress = false;
    if (p[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) {
      // A hang-up also goes through a read, so bytes still queued reach the program before a
      // result of 0 counts as the loss of the caller.
      ssize_t got = read_some(in_fd, buf, sizeof buf);
      if (got > 0) {
        const std::string_view raw(buf, static_cast<size_t>(got));
        if (codec) {
          codec->receive(raw);
          program.from_caller(codec->data());
          codec->data().clear();
        } else {
          program.from_caller(raw);
        }
        progress = true;
      } else if (got == 0 || !relay_would_block()) {
        lose();
        break;
      }
    }
    if ((p[1].revents & (POLLOUT | POLLHUP | POLLERR | POLLNVAL)) && !to_caller.empty()) {
      ssize_t put = write_some(out_fd, to_caller);
      if (put > 0) {
        to_caller.erase(0, static_cast<size_t>(put));
        progress = true;
        // Kept apart from moved_at, which also advances when the caller sends or the program
        // writes: a caller who sends but takes nothing must still count as stalled.
        program.caller_took(Clock::now());
      } else if (put < 0 && !relay_would_block()) {
        lose();
        break;
      }
    }
    if (std::string_view got = program.serve(p[2].revents); !got.empty()) {
      if (codec) {
        codec->send(got);
      } else {
        to_caller += got;
      }
      progress = true;
    }
    if (progress) moved_at = Clock::now();
  }
  program.end();
}

std::unique_ptr<TransferRelay> start_transfer_relay(Line& line, int stall_limit_ms) {
  std::unique_ptr<CallerSide> caller = line.relay_caller_side();
  if (!caller) return nullptr;
  return TransferRelay::start(std::move(caller), stall_limit_ms);
}

}  // namespace platform
