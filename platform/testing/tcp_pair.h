// A TCP connection on 127.0.0.1 for tests: the door's end as a BBS hands it over and the caller's.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform::testing {

struct TcpPair {
  int door = -1;
  int caller = -1;
};

// Both ends, or -1 where one could not be made. Receive buffers of the given sizes are set
// before the connection is made (0 keeps the system's).
inline TcpPair tcp_pair(int door_receive_buffer = 0, int caller_receive_buffer = 0) {
  TcpPair pair;
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) return pair;
  if (door_receive_buffer > 0)
    setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &door_receive_buffer, sizeof(int));
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof at;
  if (bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 &&
      listen(listener, 1) == 0 &&
      getsockname(listener, reinterpret_cast<sockaddr*>(&at), &len) == 0) {
    pair.caller = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (caller_receive_buffer > 0)
      setsockopt(pair.caller, SOL_SOCKET, SO_RCVBUF, &caller_receive_buffer, sizeof(int));
    if (pair.caller >= 0 && connect(pair.caller, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0)
      pair.door = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  }
  close(listener);
  return pair;
}

}  // namespace platform::testing
