// The call state that start-up fills from the command line, the environment and the drop file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "maildoor/core/fields.h"
#include "maildoor/core/flavour.h"

namespace maildoor {

// The port number of a local call.
inline constexpr uint8_t kLocalPort = 255;

// What start-up learnt of the call from the command line, the environment and the drop file:
// the node, the caller, the line and the terminal.
struct CallFacts {
  bool has_arguments = false;
  int screen_rows = 25;
  bool sharing = false;

  std::string node_text = "1";
  char node_char = '1';
  int node_number = 1;
  std::string node_label;  // "Node %c" with file sharing, else empty

  bool ra_system = false;
  std::string system_dir;  // from RA, ending in "\"; empty otherwise
  Flavour flavour = Flavour::Dunvane;

  std::string drop_file_name = "DORINFO1.DEF";  // the drop file the call was handed over by
  std::string sysop_name;
  std::string caller_first;
  std::string caller_name;
  bool caller_is_sysop = false;

  uint8_t port = kLocalPort;  // COM port number minus 1, or kLocalPort
  uint32_t baud = 0;          // 0 on a local call; kept whole, so 115200 is not wrapped
  bool ansi = false;
  std::string security_text;  // drop-file line 11; security_level is taken from it later
  uint16_t security_level = 0;
  std::string minutes_left;  // drop-file line 12 as text; see decimal_value()

  bool fossil_ready = false;

  bool local() const { return port == kLocalPort; }
  const char* tag() const { return flavour_row(flavour).tag; }
};

// ASCII letters compared without regard to case; every other byte must be equal.
bool same_name(std::string_view a, std::string_view b);

}  // namespace maildoor
