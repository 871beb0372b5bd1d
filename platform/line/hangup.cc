#include <signal.h>

#include "platform/line/line.h"

namespace platform {

namespace {

volatile sig_atomic_t g_hangup = 0;

void on_hangup(int) { g_hangup = 1; }

}  // namespace

void install_hangup_signals() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
  // A write past the file-size limit must fail like a full disk, not kill the door mid-record.
  sigaction(SIGXFSZ, &ignore, nullptr);

  struct sigaction flag {};
  flag.sa_handler = on_hangup;
  sigemptyset(&flag.sa_mask);
  flag.sa_flags = SA_RESTART;
  sigaction(SIGHUP, &flag, nullptr);
  sigaction(SIGTERM, &flag, nullptr);
}

bool hangup_signalled() { return g_hangup != 0; }

}  // namespace platform
