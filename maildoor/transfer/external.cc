#include "maildoor/transfer/external.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>

#include "maildoor/call/caller.h"
#include "maildoor/call/diagnostics.h"
#include "maildoor/call/fossil.h"
#include "maildoor/call/input.h"
#include "maildoor/call/output.h"
#include "maildoor/call/question.h"
#include "platform/clock.h"
#include "platform/files/dos_file.h"
#include "platform/files/dos_paths.h"
#include "platform/line/transfer_relay.h"
#include "platform/programs/child_errors.h"
#include "platform/screen/console.h"

namespace maildoor::transfer {
namespace {

constexpr int kDrainQuietMs = 500;
constexpr int kDrainRounds = 10;

// The terminal goes back to the program while it runs, and the door takes it again after.
struct ConsoleLent {
  explicit ConsoleLent(platform::Console& c) : console(c) { console.restore(); }
  ~ConsoleLent() { console.resume(); }
  platform::Console& console;
};

void clear_local_screen(Caller& door) {
  for (char c : std::string_view("\x1b[2J")) door.fossil.screen_write(static_cast<uint8_t>(c));
  draw_status_bar(door);
  door.console.move_to({1, 1});
  door.console.flush();
}

// What a program (and each program it starts) writes to its standard error is caught and, once
// it has ended, said line by line as the SysOp's diagnostics when it failed: in the system log,
// which the BBS keeps where it may discard the door's standard error, and on the diagnostic
// channel, never to the caller nor over the local screen while the door draws it. A program
// that did its work has said nothing the SysOp needs (a transfer's progress lines).
class ProgramErrors {
 public:
  explicit ProgramErrors(platform::Line* line)
      : on_line_(platform::stderr_is_the_line(line)), errors_(platform::ChildErrors::start()) {}
  // The program's standard error: the pipe; without one the door's own, or /dev/null when that
  // is the caller's line.
  int fd() const { return errors_ ? errors_->child_fd() : on_line_ ? -1 : 2; }
  void report(Caller& door, const std::string& name,
              const std::expected<int, platform::SpawnError>& rc) {
    if (!errors_) return;
    auto lines = errors_->finish();
    if (rc && *rc == 0) return;
    for (const auto& line : lines) diagnose(door, name + " said: " + line);
  }

 private:
  bool on_line_;
  std::unique_ptr<platform::ChildErrors> errors_;
};

// Says to the SysOp how a program failed: not started, or its exit status.
void report_failure(Caller& door, const std::string& name, const std::vector<std::string>& args,
                    const std::expected<int, platform::SpawnError>& rc) {
  if (rc && *rc == 0) return;
  std::string command = name;
  for (const auto& a : args) command += " " + a;
  diagnose(door, command + (rc ? ": ended with exit status " + std::to_string(*rc)
                               : std::string(": not started: not found through PATH or not "
                                             "executable")));
}

}  // namespace

std::expected<int, platform::SpawnError> run_on_console(Caller& door, platform::Programs& programs,
                                                        const std::string& name,
                                                        const std::vector<std::string>& args) {
  door.fossil.flush_output();
  std::expected<int, platform::SpawnError> rc;
  ProgramErrors errors(door.fossil.line());
  {
    ConsoleLent lent(door.console);
    platform::ChildStdio stdio{door.console.program_in_fd(), door.console.program_out_fd(),
                               errors.fd()};
    rc = programs.run(name, args, stdio, door.paths.cwd());
  }
  errors.report(door, name, rc);
  report_failure(door, name, args, rc);
  return rc;
}

bool run_transfer(Caller& door, platform::Programs& programs, const std::vector<std::string>& args,
                  const std::string& host_dir) {
  door.clock.sleep_ms(door.call.baud < 9600 ? 2000 : 1000);
  fossil_stop(door);
  clear_local_screen(door);
  platform::Line* line = door.fossil.line();
  // On a telnet line, or a terminal that a stdio or fd line reaches, the program talks to a
  // relay, never to the caller's connection; the relay ends when the program has ended and its
  // last bytes have gone, or when the caller hangs up (the carrier test in take_line_back then
  // ends the call).
  std::unique_ptr<platform::TransferRelay> relay =
      line ? platform::start_transfer_relay(*line) : nullptr;
  platform::ChildStdio stdio{line ? line->child_fd() : -1, line ? line->child_out_fd() : -1};
  if (relay) stdio = {relay->child_fd(), relay->child_fd()};
  // A line whose caller the program would not be given (telnet speaks through its codec) has
  // no transfer without its relay.
  if (!relay && line && line->caller_fds() != std::array{line->child_fd(), line->child_out_fd()})
    return false;
  ProgramErrors errors(line);
  stdio.err_fd = errors.fd();
  std::expected<int, platform::SpawnError> rc;
  {
    ConsoleLent lent(door.console);
    rc = programs.run("DSZ", args, stdio, host_dir.empty() ? door.paths.cwd() : host_dir);
    if (relay) relay->finish();
  }
  errors.report(door, "DSZ", rc);
  report_failure(door, "DSZ", args, rc);
  return rc && *rc == 0;
}

void take_line_back(Caller& door, EndFrames::After after) {
  door.end_frames.after = after;
  // On DOS the driver starts again whatever the modem does and the next character finds the
  // carrier gone; here a line whose caller has gone cannot be taken, so the loss comes first.
  if (!carrier_present(door)) carrier_lost(door, 2);
  fossil_start(door);
  // The caller's transfer program may still be ending its session (a repeated last frame, the
  // answer to one) when ours has ended; those bytes are no answers to the next question. They
  // are dropped until the line has been quiet for a moment, within a bound against a flood.
  for (int round = 0; round < kDrainRounds; ++round) {
    fossil_purge_input(door);
    door.clock.sleep_ms(kDrainQuietMs);
    if (!door.fossil.char_waiting()) return;
  }
  fossil_purge_input(door);
}

void delete_dos_file(Caller& door, std::string_view dos_path) {
  if (auto host = door.paths.find(dos_path)) ::unlink(host->c_str());
}

bool dos_file_exists(Caller& door, std::string_view dos_path) {
  auto host = door.paths.find(dos_path);
  struct stat st {};
  return host && ::stat(host->c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool ask_try_again(Caller& door) {
  colour(door, 33);
  send_text(door, "\r\n\a**ERROR** Executing transfer program!!!\r\n");
  colour(door, 32);
  send_text(door, "\r\nSelect Protocol and Try Again? (Y/n) ");
  const uint8_t answer = ask_key(door, {});
  if (answer == 'N') {
    send_text(door, cformat("%c\r\n", answer));
    return false;
  }
  send_text(door, "\r\n");
  return true;
}

}  // namespace maildoor::transfer
