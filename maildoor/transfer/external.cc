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

void clear_local_screen(Caller& caller) {
  for (char c : std::string_view("\x1b[2J")) caller.fossil.screen_write(static_cast<uint8_t>(c));
  draw_status_bar(caller);
  caller.console.move_to({1, 1});
  caller.console.flush();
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
  void report(Caller& caller, const std::string& name,
              const std::expected<int, platform::SpawnError>& rc) {
    if (!errors_) return;
    auto lines = errors_->finish();
    if (rc && *rc == 0) return;
    for (const auto& line : lines) diagnose(caller, name + " said: " + line);
  }

 private:
  bool on_line_;
  std::unique_ptr<platform::ChildErrors> errors_;
};

// Says to the SysOp how a program failed: not started, or its exit status.
void report_failure(Caller& caller, const std::string& name, const std::vector<std::string>& args,
                    const std::expected<int, platform::SpawnError>& rc) {
  if (rc && *rc == 0) return;
  std::string command = name;
  for (const auto& a : args) command += " " + a;
  diagnose(caller, command + (rc ? ": ended with exit status " + std::to_string(*rc)
                                 : std::string(": not started: not found through PATH or not "
                                               "executable")));
}

}  // namespace

std::expected<int, platform::SpawnError> run_on_console(Caller& caller,
                                                        platform::Programs& programs,
                                                        const std::string& name,
                                                        const std::vector<std::string>& args) {
  caller.fossil.flush_output();
  std::expected<int, platform::SpawnError> rc;
  ProgramErrors errors(caller.fossil.line());
  {
    ConsoleLent lent(caller.console);
    platform::ChildStdio stdio{caller.console.program_in_fd(), caller.console.program_out_fd(),
                               errors.fd()};
    rc = programs.run(name, args, stdio, caller.paths.cwd());
  }
  errors.report(caller, name, rc);
  report_failure(caller, name, args, rc);
  return rc;
}

bool run_transfer(Caller& caller, platform::Programs& programs,
                  const std::vector<std::string>& args, const std::string& host_dir) {
  caller.clock.sleep_ms(caller.call.baud < 9600 ? 2000 : 1000);
  fossil_stop(caller);
  clear_local_screen(caller);
  platform::Line* line = caller.fossil.line();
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
    ConsoleLent lent(caller.console);
    rc = programs.run("DSZ", args, stdio, host_dir.empty() ? caller.paths.cwd() : host_dir);
    if (relay) relay->finish();
  }
  errors.report(caller, "DSZ", rc);
  report_failure(caller, "DSZ", args, rc);
  return rc && *rc == 0;
}

void take_line_back(Caller& caller, EndFrames::After after) {
  caller.end_frames.after = after;
  // On DOS the driver starts again whatever the modem does and the next character finds the
  // carrier gone; here a line whose caller has gone cannot be taken, so the loss comes first.
  if (!carrier_present(caller)) carrier_lost(caller, 2);
  fossil_start(caller);
  // The caller's transfer program may still be ending its session (a repeated last frame, the
  // answer to one) when ours has ended; those bytes are no answers to the next question. They
  // are dropped until the line has been quiet for a moment, within a bound against a flood.
  for (int round = 0; round < kDrainRounds; ++round) {
    fossil_purge_input(caller);
    caller.clock.sleep_ms(kDrainQuietMs);
    if (!caller.fossil.char_waiting()) return;
  }
  fossil_purge_input(caller);
}

void delete_dos_file(Caller& caller, std::string_view dos_path) {
  if (auto host = caller.paths.find(dos_path)) ::unlink(host->c_str());
}

bool dos_file_exists(Caller& caller, std::string_view dos_path) {
  auto host = caller.paths.find(dos_path);
  struct stat st {};
  return host && ::stat(host->c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool ask_try_again(Caller& caller) {
  colour(caller, 33);
  send_text(caller, "\r\n\a**ERROR** Executing transfer program!!!\r\n");
  colour(caller, 32);
  send_text(caller, "\r\nSelect Protocol and Try Again? (Y/n) ");
  const uint8_t answer = ask_key(caller, {});
  if (answer == 'N') {
    send_text(caller, cformat("%c\r\n", answer));
    return false;
  }
  send_text(caller, "\r\n");
  return true;
}

}  // namespace maildoor::transfer
