/*
 * Forwards each call to the free function of the same name, passing the held caller; the
 * maildoor:: prefix is needed because the bare name would find the member itself and not the
 * function.
 */
#include "maildoor/call/door_output.h"

#include "maildoor/call/input.h"
#include "maildoor/call/output.h"
#include "maildoor/call/system_log.h"

namespace maildoor {

void DoorConsoleOutput::send_text(std::string_view text) { maildoor::send_text(door_, text); }
void DoorConsoleOutput::colour(int code) { maildoor::colour(door_, code); }
void DoorConsoleOutput::local_print(std::string_view text) { maildoor::local_print(door_, text); }
void DoorConsoleOutput::write_log(std::string_view text) { maildoor::write_log(door_, text); }
std::string DoorConsoleOutput::read_field(size_t n) { return maildoor::read_field(door_, n); }

}  // namespace maildoor
