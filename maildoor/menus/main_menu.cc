#include "maildoor/menus/main_menu.h"

#include <string>

#include "formats/door_user.h"
#include "maildoor/call/call_progress.h"
#include "maildoor/call/caller.h"
#include "maildoor/call/end_call.h"
#include "maildoor/call/output.h"
#include "maildoor/call/question.h"
#include "maildoor/core/cformat.h"
#include "maildoor/core/flavour.h"

namespace maildoor::menus {

namespace {

// The menu's items in the order shown: the whole line, marked with its colours ("%s" is the
// door's name), when it is shown, and what its key does: the rest of the item's name echoed
// after the key, and the action; Q, without one, ends the call. U is taken even where the menu
// does not show it.
struct MainItem {
  enum class Shown { always, with_defaults, remote_with_defaults };
  uint8_t key;
  const char* line;
  Shown shown;
  bool needs_defaults;  // the key is taken only with saved default groups
  const char* echo;
  std::function<void(Caller&)> MenuActions::*action;
};

constexpr MainItem kMainItems[] = {
    {'C', "\n      <[35]C[33]>onfigure Areas and Protocol\r\n", MainItem::Shown::always, false,
     "onfigure\r\n", &MenuActions::configure},
    {'P', "      <[35]P[33]>ack Messages for Download\r\n", MainItem::Shown::with_defaults, true,
     "ack Mail for Download\r\n", &MenuActions::pack},
    {'U', "      <[35]U[33]>pload Your Response Mailbag\r\n\n",
     MainItem::Shown::remote_with_defaults, false, "pload MailBag\r\n", &MenuActions::upload},
    {'Q', "      <[35]Q[33]>uit %s\r\n\n      ", MainItem::Shown::always, false, nullptr, nullptr},
};

bool has_saved_defaults(const MainMenuContext& ctx) {
  return formats::has_saved_defaults(ctx.user.record);
}

bool item_shown(const MainItem& item, const Caller& caller, const MainMenuContext& ctx) {
  switch (item.shown) {
    case MainItem::Shown::always:
      return true;
    case MainItem::Shown::with_defaults:
      return has_saved_defaults(ctx);
    case MainItem::Shown::remote_with_defaults:
      return has_saved_defaults(ctx) && !caller.call.local();
  }
  return false;
}

void show_menu(Caller& caller, const MainMenuContext& ctx) {
  const FlavourRow& row = flavour_row(caller.call.flavour);
  send_marked(caller, cformat("\n\r\n[44][36]%s %s v %-4.4s %s[33][40]\r\n", row.menu_title_left,
                              row.name, kDoorVersion.data(), row.menu_title_right));
  for (const MainItem& item : kMainItems)
    if (item_shown(item, caller, ctx)) send_marked(caller, cformat(item.line, row.name));
}

// One of the menu's keys (P at once for the fast pack); Q ends the call.
const MainItem& read_choice(Caller& caller, const MainMenuContext& ctx) {
  std::string keys;
  for (const MainItem& c : kMainItems)
    if (!c.needs_defaults || has_saved_defaults(ctx)) keys += static_cast<char>(c.key);
  const uint8_t key = ctx.progress.straight_to_pack ? 'P' : ask_key(caller, {.keys = keys});
  const MainItem* chosen = &kMainItems[0];
  for (const MainItem& c : kMainItems)
    if (c.key == key) chosen = &c;
  if (!chosen->action) {
    send_text(caller, "Quit!\r\n");
    if (caller.call.ansi) send_text(caller, "\x1b[0;37;40m");
    end_call(caller, ctx.progress.reply_uploaded ? Ending::QuitAfterReply : Ending::Declined);
  }
  return *chosen;
}

}  // namespace

void main_menu(Caller& caller, MainMenuContext ctx, const MenuActions& actions) {
  for (;;) {
    if (!ctx.progress.straight_to_pack) show_menu(caller, ctx);
    colour(caller, 37);
    const MainItem& choice = read_choice(caller, ctx);
    send_text(caller, cformat("%c", choice.key));
    send_text(caller, choice.echo);
    send_text(caller, "\n");
    // The fast pack's flag stays set during the pack, which treats it specially; a pack that
    // returns comes back to the menu. (Only P can be taken while the flag is set.)
    (actions.*choice.action)(caller);
    ctx.progress.straight_to_pack = false;
  }
}

}  // namespace maildoor::menus
