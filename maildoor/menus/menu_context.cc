#include "maildoor/menus/menu_context.h"

#include <optional>

#include "maildoor/call/caller.h"
#include "maildoor/call/end_call.h"
#include "maildoor/call/input.h"
#include "maildoor/call/output.h"
#include "maildoor/call/question.h"
#include "maildoor/call/system_log.h"

namespace maildoor::menus {

void pause(Caller& door) {
  send_text(door, "\r\n");
  send_text(door, "        Press <ANY> key to continue...");
  ask_key(door, {});
  send_text(door, "\r\n");
}

void save_record(Caller& door, MenuContext& ctx) {
  if (auto r = ctx.user_file.save(ctx.user, ctx.setup.Point, door.out); !r)
    end_with(door, r.error(), FatalLog::skip);
}

void save_default_areas(Caller& door, MenuContext& ctx) {
  if (auto r = ctx.user_file.save_default_areas(ctx.user, ctx.areas, ctx.setup.Point, door.out); !r)
    end_with(door, r.error(), FatalLog::skip);
}

}  // namespace maildoor::menus
