// A caller's telnet client for tests, on libtelnet: it agrees to binary both ways, lets the
// door echo, and can carry a program's bytes (rz or sz) to and from the connection.
#pragma once

#include <libtelnet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

namespace platform::testing {

class TelnetCaller {
 public:
  TelnetCaller() : telnet_(telnet_init(kOptions, &TelnetCaller::on_event, 0, this)) {}
  ~TelnetCaller() { telnet_free(telnet_); }
  TelnetCaller(const TelnetCaller&) = delete;
  TelnetCaller& operator=(const TelnetCaller&) = delete;

  void receive(std::string_view raw) { telnet_recv(telnet_, raw.data(), raw.size()); }
  void send(std::string_view bytes) { telnet_send(telnet_, bytes.data(), bytes.size()); }
  telnet_t* telnet() { return telnet_; }

  std::string data;  // decoded bytes from the door
  std::string wire;  // bytes for the connection
  bool door_binary = false;
  bool caller_binary = false;
  bool door_echoes = false;
  bool door_sga = false;

  // Reads from `sock` until nothing arrives for a moment; true when the door has hung up.
  bool read_from(int sock, int quiet_ms = 200) {
    char buf[4096];
    pollfd p{sock, POLLIN, 0};
    while (poll(&p, 1, quiet_ms) > 0) {
      ssize_t n = recv(sock, buf, sizeof buf, 0);
      if (n <= 0) return true;
      receive(std::string_view(buf, static_cast<size_t>(n)));
    }
    return false;
  }
  // Writes the pending wire bytes to `sock`.
  void write_to(int sock) {
    size_t done = 0;
    while (done < wire.size()) {
      ssize_t n = ::send(sock, wire.data() + done, wire.size() - done, MSG_NOSIGNAL);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    wire.clear();
  }

  // Carries bytes between the connection and a program's end until the program's end closes
  // and its last bytes went out, or the door hangs up.
  void carry(int sock, int program) {
    std::string to_program;
    bool program_open = true;
    char buf[16384];
    while (program_open || !wire.empty()) {
      pollfd p[2] = {{sock, POLLIN, 0}, {program, 0, 0}};
      if (!wire.empty()) p[0].events |= POLLOUT;
      if (program_open) p[1].events |= POLLIN;
      if (!to_program.empty() && program_open) p[1].events |= POLLOUT;
      if (poll(p, 2, 100) < 0 && errno != EINTR) return;
      if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
        ssize_t n = recv(sock, buf, sizeof buf, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN)) return;
        if (n > 0) {
          receive(std::string_view(buf, static_cast<size_t>(n)));
          to_program += data;
          data.clear();
        }
      }
      if ((p[0].revents & POLLOUT) && !wire.empty()) {
        ssize_t n = ::send(sock, wire.data(), wire.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n < 0 && errno != EAGAIN) return;
        if (n > 0) wire.erase(0, static_cast<size_t>(n));
      }
      if (p[1].revents & (POLLIN | POLLHUP | POLLERR)) {
        ssize_t n = recv(program, buf, sizeof buf, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN)) program_open = false;
        if (n > 0) send(std::string_view(buf, static_cast<size_t>(n)));
      }
      if ((p[1].revents & POLLOUT) && !to_program.empty()) {
        ssize_t n =
            ::send(program, to_program.data(), to_program.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) to_program.erase(0, static_cast<size_t>(n));
        if (n < 0 && errno != EAGAIN) to_program.clear();
      }
    }
  }

 private:
  static constexpr telnet_telopt_t kOptions[] = {
      {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
      {TELNET_TELOPT_ECHO, TELNET_WONT, TELNET_DO},
      {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
      {-1, 0, 0},
  };

  static void on_event(telnet_t*, telnet_event_t* ev, void* self) {
    auto* c = static_cast<TelnetCaller*>(self);
    switch (ev->type) {
      case TELNET_EV_DATA:
        c->data.append(ev->data.buffer, ev->data.size);
        break;
      case TELNET_EV_SEND:
        c->wire.append(ev->data.buffer, ev->data.size);
        break;
      case TELNET_EV_WILL:
        if (ev->neg.telopt == TELNET_TELOPT_BINARY) c->door_binary = true;
        if (ev->neg.telopt == TELNET_TELOPT_ECHO) c->door_echoes = true;
        if (ev->neg.telopt == TELNET_TELOPT_SGA) c->door_sga = true;
        break;
      case TELNET_EV_DO:
        if (ev->neg.telopt == TELNET_TELOPT_BINARY) c->caller_binary = true;
        break;
      default:
        break;
    }
  }

  telnet_t* telnet_;
};

}  // namespace platform::testing
