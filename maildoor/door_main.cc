#include "maildoor/door_main.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "maildoor/bbsdata/drop_files.h"
#include "maildoor/call/call_info.h"
#include "maildoor/call/call_state.h"
#include "maildoor/call/caller.h"
#include "maildoor/call/diagnostics.h"
#include "maildoor/call/end_call.h"
#include "maildoor/call/fossil.h"
#include "maildoor/call/hand_over.h"
#include "maildoor/call/output.h"
#include "maildoor/call/start_call.h"
#include "platform/clock.h"
#include "platform/files/dos_file.h"
#include "platform/files/dos_paths.h"
#include "platform/line/line.h"
#include "platform/programs/child_errors.h"
#include "platform/screen/console.h"

namespace maildoor {
namespace {

std::optional<std::string> getenv_value(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return std::string(v);
}

}  // namespace

SignalKeysOff::SignalKeysOff() {
  if (::tcgetattr(STDIN_FILENO, &saved_) != 0) return;
  termios t = saved_;
  t.c_lflag &= ~static_cast<tcflag_t>(ISIG);
  active_ = ::tcsetattr(STDIN_FILENO, TCSANOW, &t) == 0;
}

SignalKeysOff::~SignalKeysOff() {
  if (active_) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
}

namespace {

bool line_is_stdio(std::string_view line_name) { return line_name.empty() || line_name == "stdio"; }

void write_all(int fd, std::string_view text) {
  if (fd < 0) return;
  (void)!::write(fd, text.data(), text.size());
}

// Opens the MAILDOOR_CONSOLE device with `flags`, or gives -1 when none is set. When it cannot
// be opened, `fault` says why and what follows (`consequence`).
int open_console_device(int flags, std::string_view consequence, std::string& fault) {
  auto dev = getenv_value("MAILDOOR_CONSOLE");
  if (!dev || dev->empty()) return -1;
  int fd = ::open(dev->c_str(), flags | O_NOCTTY | O_CLOEXEC);
  if (fd < 0)
    fault =
        "MAILDOOR_CONSOLE=" + *dev + ": " + std::strerror(errno) + "; " + std::string(consequence);
  return fd;
}

// Where the SysOp's diagnostics go: standard error, unless that reaches the caller (the one test
// that the external programs' standard error follows too); then the MAILDOOR_CONSOLE device
// when one is set, or else only the system log. The test is made for each diagnostic, since a
// serial port is opened only when the line is taken.
class DiagnosticChannel {
 public:
  // `stdio`: the line is standard input and output, whose console is the MAILDOOR_CONSOLE
  // device, already opened as `console_fd` (or -1, its failure said).
  DiagnosticChannel(const platform::Line* line, bool stdio, int console_fd)
      : line_(line), device_(console_fd), device_tried_(stdio) {}
  ~DiagnosticChannel() {
    if (owned_) ::close(device_);
  }
  DiagnosticChannel(const DiagnosticChannel&) = delete;
  DiagnosticChannel& operator=(const DiagnosticChannel&) = delete;

  // Says `text` on the channel. Why the device could not be opened goes into `fault`, once.
  // On the terminal that shows the local screen a line would land on the door's screen and
  // shift it: there it waits until the terminal is given back.
  void say(std::string_view text, int screen_fd, std::string& fault) {
    const int out = fd(fault);
    if (same_terminal(out, screen_fd)) {
      held_ += text;
      held_fd_ = out;
    } else {
      write_all(out, ::isatty(out) == 1 ? platform::to_text_mode(text) : std::string(text));
    }
  }
  // After the terminal is back in its own modes: what waited, as it was said.
  void say_held() {
    write_all(held_fd_, held_);
    held_.clear();
  }

  // The descriptor for the next diagnostic, or -1.
  int fd(std::string& fault) {
    if (!platform::stderr_is_the_line(line_)) return STDERR_FILENO;
    if (!device_tried_) {
      device_tried_ = true;
      device_ = open_console_device(O_WRONLY, "the diagnostics go to the system log only", fault);
      owned_ = device_ >= 0;
    }
    return device_;
  }

 private:
  static bool same_terminal(int a, int b) {
    struct stat sa {};
    struct stat sb {};
    return a >= 0 && b >= 0 && ::isatty(a) == 1 && ::isatty(b) == 1 && ::fstat(a, &sa) == 0 &&
           ::fstat(b, &sb) == 0 && sa.st_rdev == sb.st_rdev;
  }

  const platform::Line* line_;
  int device_;
  bool device_tried_;
  bool owned_ = false;
  std::string held_;
  int held_fd_ = -1;
};

// Where local messages go before the console exists: standard output, unless standard output
// may be the caller's own connection. The diagnostic follows on the diagnostic channel.
void early_message(const std::string& text, std::string_view diagnostic) {
  std::string line_name = getenv_value("MAILDOOR_LINE").value_or("");
  int fd = STDOUT_FILENO;
  int opened = -1;
  const bool stdio = line_is_stdio(line_name);
  if (stdio) {
    fd = STDERR_FILENO;
    std::string unsaid;  // nowhere to say it: there is no log yet
    opened = open_console_device(O_WRONLY, "", unsaid);
    if (opened >= 0) fd = opened;
  }
  std::string out = platform::to_text_mode(text);
  (void)!::write(fd, out.data(), out.size());
  if (!diagnostic.empty()) {
    // Whether the call is remote is not known yet; the line the environment names may be.
    const auto line = platform::make_line(line_name, 0);
    DiagnosticChannel channel(line.get(), stdio, opened);
    std::string fault;  // nowhere to say it: there is no log yet
    write_all(channel.fd(fault), std::string(kDiagnosticPrefix) + std::string(diagnostic) + "\n");
  }
  if (opened >= 0) ::close(opened);
}

// Closes a descriptor when it goes out of scope.
struct FdCloser {
  int fd = -1;
  ~FdCloser() {
    if (fd >= 0) ::close(fd);
  }
};

// Restores the terminal however the call ends.
struct ConsoleRestorer {
  platform::Console& console;
  ~ConsoleRestorer() { console.restore(); }
};

}  // namespace

int run_door(int argc, StartupSteps& steps,
             const std::function<void(Caller&, CallState&)>& after_start) {
  platform::DosPaths paths = platform::DosPaths::from_environment();
  const std::optional<bbsdata::FoundDropFile> drop = bbsdata::read_drop_file(paths);
  DropFileBytes drop_bytes;
  if (drop) drop_bytes = std::span<const std::byte>(drop->bytes);
  auto handed = read_hand_over(
      argc, platform::sharing_available(), getenv_value,
      [&] { return paths.find("CONFIG.RA").has_value(); }, drop_bytes,
      drop ? *drop->kind : bbsdata::kDropFiles[0]);
  if (!handed) {
    std::string why;
    if (handed.error().ending == Ending::NoDropFile) {
      why = "no drop file: " + bbsdata::explain_missing_drop_file(paths);
    } else if (handed.error().ending == Ending::BadDropFile && drop) {
      why = std::string(drop->kind->name) + ": " + drop->host_path +
            ": ends too early for a drop file";
    }
    early_message(handed.error().message, why);
    return exit_code(handed.error().ending);
  }
  CallFacts call = std::move(*handed);
  call.caller_is_sysop = same_name(call.caller_name, call.sysop_name);

  // A local call has no line and the console is this terminal; a remote call's line and
  // console follow MAILDOOR_LINE.
  FdCloser console_fd;
  std::unique_ptr<platform::Line> line;
  std::unique_ptr<platform::Console> console;
  const std::string line_name = getenv_value("MAILDOOR_LINE").value_or("");
  const bool stdio_remote = !call.local() && line_is_stdio(line_name);
  std::vector<std::string> warnings;
  if (!stdio_remote) {
    console = platform::make_console(STDIN_FILENO, STDOUT_FILENO);
  } else {
    std::string fault;
    console_fd.fd = open_console_device(O_RDWR, "the local screen is off", fault);
    if (!fault.empty()) warnings.push_back(std::move(fault));
    console = platform::make_console(console_fd.fd, console_fd.fd);
  }
  for (const auto& entry :
       platform::DosPaths::malformed_drives(getenv_value("MAILDOOR_DRIVES").value_or("")))
    warnings.push_back("MAILDOOR_DRIVES: '" + entry + "' is not of the form X=/host/dir; ignored");
  if (!call.local()) line = platform::make_line(line_name, call.baud);
  DiagnosticChannel diagnostics(line.get(), stdio_remote, console_fd.fd);
  ConsoleRestorer restorer{*console};
  call.screen_rows = console->rows();

  LineFossil fossil(line.get(), *console);
  Caller caller(fossil, *console, platform::system_clock(), paths);
  caller.call = std::move(call);
  caller.diagnostic_out = [&diagnostics, &console = *console, &caller](std::string_view text) {
    // The console's own output goes first, so that the line follows what the screen shows.
    console.flush();
    std::string fault;
    diagnostics.say(text, console.program_out_fd(), fault);
    if (!fault.empty()) diagnose(caller, fault);  // to the log, the channel being none
  };
  for (const auto& w : warnings) diagnose(caller, w);
  int code = 0;
  // Declared after the caller: the call's state (the message base among it) goes first.
  std::unique_ptr<CallState> state;
  try {
    state = start_call(caller, steps);
    after_start(caller, *state);
  } catch (const CallEnded& ended) {
    code = ended.code;
  }
  console->restore();
  diagnostics.say_held();
  return code;
}

}  // namespace maildoor
