/*
 * Holds the steps that several menus share. Both saves hand the record and the setup's Point to
 * the user file and turn a failed result into the end of the call, so the menus calling them have
 * no error to check.
 */
#include "maildoor/menus/menu_context.h"

#include <optional>

#include "maildoor/call/caller.h"
#include "maildoor/call/end_call.h"
#include "maildoor/call/input.h"
#include "maildoor/call/output.h"
#include "maildoor/call/question.h"
#include "maildoor/call/system_log.h"

namespace maildoor::menus {

void pause(Caller& caller) {
  send_text(caller, "\r\n");
  send_text(caller, "        Press <ANY> key to continue...");
  ask_key(caller, {});
  send_text(caller, "\r\n");
}

void save_record(Caller& caller, MenuContext& ctx) {
  if (auto r = ctx.user_file.save(ctx.user, ctx.setup.Point, caller.out); !r)
    end_with(caller, r.error(), FatalLog::skip);
}

void save_default_areas(Caller& caller, MenuContext& ctx) {
  if (auto r = ctx.user_file.save_default_areas(ctx.user, ctx.areas, ctx.setup.Point, caller.out);
      !r)
    end_with(caller, r.error(), FatalLog::skip);
}

}  // namespace maildoor::menus
