/*
 * Loops over get_key until a key answers; Ctrl-C is tested first, so it can end even an any-key
 * question.
 */
#include "maildoor/call/question.h"

#include "maildoor/call/end_call.h"
#include "maildoor/call/input.h"
#include "maildoor/call/output.h"

namespace maildoor {

uint8_t ask_key(Caller& caller, const KeyQuestion& q, const std::function<void(uint8_t)>& other) {
  for (;;) {
    const uint8_t k = get_key(caller);
    if (q.ctrl_c_ends && k == kCtrlC) end_call(caller, Ending::CtrlC);
    if (q.keys.empty()) return k;
    // A zero, the mark of a local key with only a scan code, never answers here.
    if (k != 0 && q.keys.find(static_cast<char>(k)) != std::string_view::npos) return k;
    if (other) other(k);
    if (q.bell) send_text(caller, "\a");
  }
}

}  // namespace maildoor
