// How far the call has come, shared by the main flow, the menus and the pack.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace maildoor {

// How far the call has come: what the scans counted and what the caller chose, shared by the
// main flow and the pack.
struct CallProgress {
  uint16_t start_number = 0;  // the first message number that counts as new for this call
  uint16_t first_start = 0;   // start_number as it stood when the header scan began
  uint16_t allowance = 0;     // the most messages this call may pack
  uint16_t total_new = 0;     // new messages in the whole base
  uint16_t available = 0;     // new messages in the areas open to the caller
  bool defaults_accepted = false;
  bool straight_to_pack = false;
  bool logoff_after = false;
  bool last_read_allowed = false;
  bool reply_uploaded = false;
  int64_t resume_position = 0;         // where the header scan stopped, for the pack scan
  std::vector<std::string> qwk_files;  // the QWK packet the pack wrote; empty for the bundle
};

}  // namespace maildoor
