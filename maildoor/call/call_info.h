// The call state that start-up fills from the command line, the environment and the drop file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "maildoor/core/fields.h"
#include "maildoor/core/flavour.h"

namespace maildoor {

inline constexpr uint8_t LOCAL_PORT = 255;

struct CallInfo {
  bool has_arguments = false;
  int screen_rows = 25;
  bool sharing = false;

  std::string node_text = "1";
  char node_char = '1';
  int node_number = 1;
  std::string node_label;  // "Node %c" with file sharing, else empty

  uint16_t desqview_version = 0;
  std::string desqview_text;

  bool ra_system = false;
  std::string system_dir;  // from RA, ending in "\"; empty otherwise
  Flavour flavour = Flavour::Dunvane;

  std::string sysop_name;
  std::string caller_first;
  std::string caller_name;
  bool caller_is_sysop = false;

  uint8_t port = LOCAL_PORT;  // COM port number minus 1, or LOCAL_PORT
  uint32_t baud = 0;          // 0 on a local call; kept whole, so 115200 is not wrapped
  bool ansi = false;
  std::string security_text;  // drop-file line 11; security_level is taken from it later
  uint16_t security_level = 0;
  std::string minutes_left;  // drop-file line 12 as text; see decimal_value()

  bool fossil_ready = false;

  bool local() const { return port == LOCAL_PORT; }
  const char* tag() const { return flavour_row(flavour).tag; }
};

// ASCII letters compared without regard to case; every other byte must be equal.
bool same_name(std::string_view a, std::string_view b);

}  // namespace maildoor
