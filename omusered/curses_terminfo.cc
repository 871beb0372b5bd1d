/*
 * Looks TERM up with setupterm(), whose third argument makes a failure return instead of exiting.
 */
#include "omusered/curses_terminfo.h"

#include <curses.h>
#include <term.h>
#include <unistd.h>

namespace omusered {

bool terminal_type_known() {
  int found = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &found) != OK) return false;
  del_curterm(cur_term);
  return found == 1;
}

}  // namespace omusered
