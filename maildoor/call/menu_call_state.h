// What the caller's menus remember from one visit to the next within a call.
#pragma once

namespace maildoor {

struct MenuCallState {
  // The complete list of areas has run in this call; from then on it offers the areas that
  // were open at its first run.
  bool complete_list_ran = false;
};

}  // namespace maildoor
