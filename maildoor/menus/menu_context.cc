#include "maildoor/menus/menu_context.h"

#include <optional>

#include "maildoor/call/door.h"
#include "maildoor/call/end_call.h"
#include "maildoor/call/input.h"
#include "maildoor/call/output.h"
#include "maildoor/call/system_log.h"

namespace maildoor::menus {

namespace {

constexpr uint8_t kCtrlC = 3;

}  // namespace

void menu_item(Door& door, std::string_view lead, char letter, std::string_view rest) {
  if (!lead.empty()) send_text(door, lead);
  colour(door, 35);
  send_text(door, std::string(1, letter));
  colour(door, 33);
  send_text(door, rest);
}

void pause(Door& door) {
  send_text(door, "\r\n");
  send_text(door, "        Press <ANY> key to continue...");
  get_key(door);
  send_text(door, "\r\n");
}

uint8_t choose_key(Door& door, std::string_view allowed, bool ctrl_c) {
  for (;;) {
    uint8_t k = get_key(door);
    if (ctrl_c && k == kCtrlC) end_call(door, Ending::CtrlC);
    if (k != 0 && allowed.find(static_cast<char>(k)) != std::string_view::npos) return k;
    send_text(door, "\a");
  }
}

void save_record(Door& door, MenuContext& ctx) {
  if (auto r = ctx.user_file.save(ctx.user, ctx.setup.Point, door.out); !r)
    end_with(door, r.error(), FatalLog::skip);
}

void save_default_areas(Door& door, MenuContext& ctx) {
  if (auto r = ctx.user_file.save_default_areas(ctx.user, ctx.areas, ctx.setup.Point, door.out); !r)
    end_with(door, r.error(), FatalLog::skip);
}

}  // namespace maildoor::menus
