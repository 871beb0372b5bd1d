#include "maildoor/menus/config_menu.h"

#include <array>
#include <span>
#include <string_view>

#include "formats/door_user.h"
#include "maildoor/call/door.h"
#include "maildoor/call/input.h"
#include "maildoor/call/output.h"
#include "maildoor/call/question.h"
#include "maildoor/menus/area_selection.h"

namespace maildoor::menus {

namespace {

using formats::Packer;
using formats::Protocol;

struct Switch {
  char letter;
  uint8_t bit;
  bool on_when_clear;  // the outside search is on while its bit is clear
  const char* label;
  const char* turned;
};

constexpr Switch kSwitches[] = {
    {'S', formats::kOptionNoOutsideSearch, true, ">earch for messages outside selected areas   - ",
     "   Search for messages outside selected areas turned "},
    {'U', formats::kOptionNamedMailbags, false, ">sing OMV 3.21 or later? ('Named Mailbags')  - ",
     "   Using OMV 3.21 or later? ('Named Mailbags') turned "},
    {'D', formats::kOptionDetail, false, ">etail messages during packing (>2400/Local) - ",
     "   Detail messages during packing (>2400/Local) turned "},
    {'I', formats::kOptionPackOwn, false, ">nclude messages from you when packing mail  - ",
     "   Include messages from you when packing mail turned "},
    {'M', formats::kOptionAskMaximum, false, ">aximum messages in each mailbag prompting   - ",
     "   User-specified smaller maximum messages per mailbag "},
    // Offered only while the setup has QWK and a BBSID to name the packet by.
    {'Q', formats::kOptionQwk, false, ">WK packets for other offline readers        - ",
     "   QWK packets for other offline readers turned "},
};

// Texts by code (0 none, then PKARC, PKZIP, LHARC; 0 ask, then X-, Y-, Z-modem).
constexpr std::array<const char*, 4> kProtocolDefault = {
    "\nNo Protocol Selected", "\nDefaults are X-MODEM", "\nDefaults are Y-MODEM",
    "\nDefaults are Z-MODEM"};
constexpr std::array<const char*, 4> kPackerDefault = {" and No Packer Selected", " with PKARC",
                                                       " with PKZIP", " with LHARC"};
constexpr std::array<const char*, 4> kPackerCurrent = {
    "No Default Packer has been Selected\n", "Current Packer Selected is PKARC\n",
    "Current Packer Selected is PKZIP\n", "Current Packer Selected is LHARC\n"};
constexpr std::array<const char*, 4> kPackerChosen = {
    "", "Compression -=> PKARC\n", "Compression -=> PKZIP\n", "Compression -=> LHARC\n"};
constexpr std::array<const char*, 4> kProtocolCurrent = {
    "Currently, No Default Protocol is Selected\n",
    "Default Protocol is Currently Set to X-MODEM\n",
    "Default Protocol is Currently Set to Y-MODEM\n",
    "Default Protocol is Currently Set to Z-MODEM\n"};
constexpr std::array<const char*, 4> kProtocolChosen = {
    "Selected at download time\n", "Protocol -=> X-MODEM\n", "Protocol -=> Y-MODEM\n",
    "Protocol -=> Z-MODEM\n"};

size_t code(Packer p) { return static_cast<size_t>(p); }
size_t code(Protocol p) { return static_cast<size_t>(p); }

// One line of a choice's menu: the lead before the key, the key, the rest of the line, and the
// value the key chooses.
template <typename Value>
struct Choice {
  const char* lead;
  char key;
  const char* rest;
  Value value;
};

constexpr Choice<Packer> kPackerChoices[] = {
    {"  PK<", 'Z', ">ip (best!)\r\n", Packer::pkzip},
    {"  PK<", 'A', ">rc (good)\r\n", Packer::pkarc},
    {"  <", 'L', ">HArc (slow!)\r\n", Packer::lharc},
};

constexpr Choice<Protocol> kProtocolChoices[] = {
    {"  <", 'X', ">modem (slow!)\r\n", Protocol::xmodem},
    {"  <", 'Y', ">modem (better)\r\n", Protocol::ymodem},
    {"  <", 'Z', ">modem (best!)\r\n", Protocol::zmodem},
    {"  <", 'S', ">elect later\r\n", Protocol::ask},
};

// Shows the choices' lines, takes one of their keys and gives that choice's value.
template <typename Value, size_t N>
Value choose(Door& door, const Choice<Value> (&choices)[N]) {
  std::string keys;
  for (const Choice<Value>& c : choices) {
    menu_item(door, c.lead, c.key, c.rest);
    keys += c.key;
  }
  send_text(door, "\n");
  const uint8_t k = ask_key(door, {.keys = keys});
  for (const Choice<Value>& c : choices) {
    if (static_cast<uint8_t>(c.key) == k) return c.value;
  }
  return choices[N - 1].value;
}

// The switches this board offers: the last, Q, only with QWK packets.
std::span<const Switch> offered_switches(const bbsdata::SetupSettings& setup) {
  return std::span(kSwitches).first(std::size(kSwitches) - (bbsdata::qwk_offered(setup) ? 0 : 1));
}

bool switch_on(const Switch& s, uint8_t options) {
  return ((options & s.bit) != 0) != s.on_when_clear;
}

void option_switches(Door& door, MenuContext& ctx) {
  send_text(door, "ption Toggles\r\n");
  send_text(door, "\n");
  send_text(door, "\n             ");
  colour(door, 44);
  colour(door, 36);
  send_text(door, "\xB2\xB1\xB0\xB1\xB2 Option Toggle Switches \xB2\xB1\xB0\xB1\xB2");
  colour(door, 33);
  colour(door, 40);
  send_text(door, "\n");
  send_text(door, "\r\n   <");
  const uint8_t options = ctx.user.record.options;
  const std::span<const Switch> offered = offered_switches(ctx.setup);
  for (const Switch& s : offered) {
    const bool last = &s == &offered.back();
    const char* close = last ? "\r\n" : "\r\n   <";
    colour(door, 35);
    send_text(door, std::string(1, s.letter));
    colour(door, 33);
    send_text(door, s.label);
    if (switch_on(s, options)) {
      colour(door, 37);
      send_text(door, ">ON<");
      colour(door, 33);
      send_text(door, close);
    } else {
      send_text(door, std::string("Off") + close);
    }
  }
  send_text(door, "\r\n");
  send_text(door, "   Type the first letter (any other key returns to menu):\r\n");
  send_text(door, "\n");
  const uint8_t k = ask_key(door, {});
  for (const Switch& s : offered) {
    if (k != static_cast<uint8_t>(s.letter)) continue;
    send_text(door, s.turned);
    ctx.user.record.options ^= s.bit;
    if (switch_on(s, ctx.user.record.options)) {
      colour(door, 37);
      send_text(door, ">ON<\r\n");
      colour(door, 33);
    } else {
      send_text(door, "Off\r\n");
    }
    save_record(door, ctx);
    return;
  }
}

void packer_choice(Door& door, MenuContext& ctx) {
  send_text(door, "acking Method\r\n");
  send_text(door, "\n");
  send_text(door, "\n");
  send_text(door, kPackerCurrent[code(formats::packer(ctx.user.record))]);
  send_text(door, "\r\n");
  send_text(door, "Please select from the following compaction techniques:\r\n");
  send_text(door, "\n");
  colour(door, 33);
  formats::set_packer(ctx.user.record, choose(door, kPackerChoices));
  save_record(door, ctx);
  send_text(door, kPackerChosen[code(formats::packer(ctx.user.record))]);
  send_text(door, "\r\n");
}

void protocol_choice(Door& door, MenuContext& ctx) {
  send_text(door, "ransfer Protocol\r\n");
  send_text(door, "\n");
  send_text(door, "\n");
  send_text(door, kProtocolCurrent[code(formats::protocol(ctx.user.record))]);
  send_text(door, "\r\n");
  send_text(door, "Please select from the following transfer protocols:\r\n");
  send_text(door, "\n");
  colour(door, 33);
  formats::set_protocol(ctx.user.record, choose(door, kProtocolChoices));
  save_record(door, ctx);
  send_text(door, kProtocolChosen[code(formats::protocol(ctx.user.record))]);
  send_text(door, "\r\n");
}

void areas_choice(Door& door, MenuContext& ctx) {
  send_text(door, "reas to Read\r\n");
  send_text(door, "\n");
  area_selection(door, ctx);
}

// The configuration menu's items besides M: the line shown, the key (echoed when taken) and what
// it runs.
struct ConfigItem {
  const char* lead;
  char key;
  const char* rest;
  void (*run)(Door&, MenuContext&);
};

constexpr ConfigItem kConfigItems[] = {
    {"\n  <", 'A', ">reas to Read Selection\r\n", areas_choice},
    {"  <", 'P', ">acking Method Select\r\n", packer_choice},
    {"  <", 'T', ">ransfer Protocol Select\r\n", protocol_choice},
    {"  <", 'O', ">ption Switch Toggles\r\n", option_switches},
};

void home_screen(Door& door, const formats::DoorUserRecord& r) {
  send_text(door, "\r\n");
  send_text(door, "\n ");
  colour(door, 44);
  colour(door, 36);
  send_text(door, flavour_row(door.call.flavour).configuration_title);
  colour(door, 33);
  colour(door, 40);
  send_text(door, "\r\n");
  send_text(door, kProtocolDefault[code(formats::protocol(r))]);
  send_text(door, kPackerDefault[code(formats::packer(r))]);
  send_text(door, "\r\n");
  for (const ConfigItem& c : kConfigItems) menu_item(door, c.lead, c.key, c.rest);
  menu_item(door, "\n  <", 'M', flavour_row(door.call.flavour).main_menu_item);
  send_text(door, "\n    ");
  colour(door, 37);
}

}  // namespace

void configuration_menu(Door& door, MenuContext& ctx) {
  for (;;) {
    home_screen(door, ctx.user.record);
    std::string keys = "M";
    for (const ConfigItem& c : kConfigItems) keys += c.key;
    const uint8_t k = ask_key(door, {.keys = keys});
    if (k == 'M') {
      send_text(door, "Main Menu\r\n");
      colour(door, 37);
      return;
    }
    const ConfigItem* chosen = &kConfigItems[0];
    for (const ConfigItem& c : kConfigItems) {
      if (static_cast<uint8_t>(c.key) == k) chosen = &c;
    }
    send_text(door, cformat("%c", chosen->key));
    chosen->run(door, ctx);
  }
}

}  // namespace maildoor::menus
