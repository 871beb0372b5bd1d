// A serial port named by its device path: the modem line of a dial-up node.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/line/line_fd.h"

namespace platform {

speed_t speed_for_baud(uint32_t baud) {
  static constexpr std::array<std::pair<uint32_t, speed_t>, 16> kSpeeds{{
      {300, B300},
      {600, B600},
      {1200, B1200},
      {1800, B1800},
      {2400, B2400},
      {4800, B4800},
      {9600, B9600},
      {19200, B19200},
      {38400, B38400},
      {57600, B57600},
      {115200, B115200},
      {230400, B230400},
      {460800, B460800},
      {921600, B921600},
      {1500000, B1500000},
      {3000000, B3000000},
  }};
  if (baud == 0) return B0;
  for (auto [rate, speed] : kSpeeds) {
    if (rate >= baud) return speed;
  }
  return kSpeeds.back().second;
}

namespace {

class SerialLine final : public FdLine {
 public:
  SerialLine(std::string path, uint32_t baud)
      : FdLine(path, -1, -1, true), path_(std::move(path)), baud_(baud) {}

 protected:
  bool open_line() override {
    if (in_.fd < 0) {
      // O_NONBLOCK only for the open, which would otherwise wait for the carrier.
      int fd = open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) {
        fault_ = std::strerror(errno);
        return false;
      }
      if (isatty(fd) != 1) {
        close(fd);
        fault_ = "not a terminal";
        return false;
      }
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      in_.fd = out_.fd = fd;
    }
    fault_.clear();
    in_.tty = out_.tty = true;
    in_.socket = out_.socket = false;
    return true;
  }

  bool modem_carrier() override {
    int status = 0;
    if (ioctl(in_.fd, TIOCMGET, &status) != 0) return false;
    return (status & TIOCM_CAR) != 0;
  }

  void adjust_modes(termios& t) override {
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB);
    // CLOCAL: the carrier is watched through DCD, not by the kernel hanging the port up.
    t.c_cflag |= CS8 | CREAD | CLOCAL;
    speed_t speed = speed_for_baud(baud_);
    if (speed != B0) {
      cfsetispeed(&t, speed);
      cfsetospeed(&t, speed);
    }
  }

  void drop_connection() override {
    int dtr = TIOCM_DTR;
    if (ioctl(in_.fd, TIOCMBIC, &dtr) != 0) return;
    timespec second{1, 0};
    while (nanosleep(&second, &second) != 0) {
    }
    // DTR goes up again so the modem is ready for the BBS's next call.
    ioctl(in_.fd, TIOCMBIS, &dtr);
  }

 private:
  std::string path_;
  uint32_t baud_;
};

}  // namespace

std::unique_ptr<Line> make_serial_line(std::string path, uint32_t baud) {
  return std::make_unique<SerialLine>(std::move(path), baud);
}

}  // namespace platform
