/*
 * Draws the configuration screens and applies the caller's key on each to the record in ctx.user.
 * The loop shows the home screen, takes one key, echoes it and runs the matching row of
 * kConfigItems, then draws the home screen again from the changed record. The tables drive both
 * sides: the rows that are printed also give the letters that are matched, so screen and keys
 * cannot drift apart. The packer, protocol and switch screens change the record first and then
 * call save_record, which may end the call instead of returning.
 */
#include "maildoor/menus/config_menu.h"

#include <array>
#include <span>
#include <string_view>

#include "formats/door_user.h"
#include "maildoor/call/caller.h"
#include "maildoor/call/input.h"
#include "maildoor/call/output.h"
#include "maildoor/call/question.h"
#include "maildoor/menus/area_selection.h"

namespace maildoor::menus {

namespace {

using formats::Packer;
using formats::Protocol;

// The option switches: the line up to the switch's state (marked with its colours), and what
// is said when the caller turns it.
struct Switch {
  char letter;
  uint8_t bit;
  bool on_when_clear;  // the outside search is on while its bit is clear
  const char* line;
  const char* turned;
};

// Rows are shown in this order. Q has to stay last, because offered_switches hides it by cutting
// one row off the end.
constexpr Switch kSwitches[] = {
    {'S', formats::kOptionNoOutsideSearch, true,
     "   <[35]S[33]>earch for messages outside selected areas   - ",
     "   Search for messages outside selected areas turned "},
    {'U', formats::kOptionNamedMailbags, false,
     "   <[35]U[33]>sing OMV 3.21 or later? ('Named Mailbags')  - ",
     "   Using OMV 3.21 or later? ('Named Mailbags') turned "},
    {'D', formats::kOptionDetail, false,
     "   <[35]D[33]>etail messages during packing (>2400/Local) - ",
     "   Detail messages during packing (>2400/Local) turned "},
    {'I', formats::kOptionPackOwn, false,
     "   <[35]I[33]>nclude messages from you when packing mail  - ",
     "   Include messages from you when packing mail turned "},
    {'M', formats::kOptionAskMaximum, false,
     "   <[35]M[33]>aximum messages in each mailbag prompting   - ",
     "   User-specified smaller maximum messages per mailbag "},
    // Offered only while the setup has QWK and a BBSID to name the packet by.
    {'Q', formats::kOptionQwk, false,
     "   <[35]Q[33]>WK packets for other offline readers        - ",
     "   QWK packets for other offline readers turned "},
};

// Starts in the middle of a word: the menu has already echoed the O of "Option". The packer,
// protocol and area texts rely on their echoed letter in the same way.
constexpr const char* kSwitchesHeading =
    "ption Toggles\r\n\n\n             [44][36]\xB2\xB1\xB0\xB1\xB2 Option Toggle Switches "
    "\xB2\xB1\xB0\xB1\xB2[33][40]\n\r\n";
constexpr const char* kSwitchesQuestion =
    "\r\n   Type the first letter (any other key returns to menu):\r\n\n";
constexpr const char* kSwitchOn = "[37]>ON<[33]";
constexpr const char* kSwitchOff = "Off";

// Texts by code (0 none, then PKARC, PKZIP, LHARC; 0 ask, then X-, Y-, Z-modem).
constexpr std::array<const char*, 4> kProtocolDefault = {
    "\nNo Protocol Selected", "\nDefaults are X-MODEM", "\nDefaults are Y-MODEM",
    "\nDefaults are Z-MODEM"};
// Finishes the sentence begun by kProtocolDefault: codes 3 and 3 give "Defaults are Z-MODEM with
// LHARC".
constexpr std::array<const char*, 4> kPackerDefault = {" and No Packer Selected", " with PKARC",
                                                       " with PKZIP", " with LHARC"};
constexpr std::array<const char*, 4> kPackerCurrent = {
    "No Default Packer has been Selected\n", "Current Packer Selected is PKARC\n",
    "Current Packer Selected is PKZIP\n", "Current Packer Selected is LHARC\n"};
// Entry 0 is empty because no row of kPackerChoices gives it; it keeps the codes usable as
// indexes.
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

// The result indexes the four-entry tables above with no bounds check, so a code has to be 0 to 3.
size_t code(Packer p) { return static_cast<size_t>(p); }
size_t code(Protocol p) { return static_cast<size_t>(p); }

// One line of a choice's menu, marked with its colours, and the value its key chooses.
template <typename Value>
struct Choice {
  char key;
  const char* line;
  Value value;
};

constexpr Choice<Packer> kPackerChoices[] = {
    {'Z', "  PK<[35]Z[33]>ip (best!)\r\n", Packer::pkzip},
    {'A', "  PK<[35]A[33]>rc (good)\r\n", Packer::pkarc},
    {'L', "  <[35]L[33]>HArc (slow!)\r\n", Packer::lharc},
};

// The last row is also what choose falls back on, here asking at download time.
constexpr Choice<Protocol> kProtocolChoices[] = {
    {'X', "  <[35]X[33]>modem (slow!)\r\n", Protocol::xmodem},
    {'Y', "  <[35]Y[33]>modem (better)\r\n", Protocol::ymodem},
    {'Z', "  <[35]Z[33]>modem (best!)\r\n", Protocol::zmodem},
    {'S', "  <[35]S[33]>elect later\r\n", Protocol::ask},
};

// The choices' screens: what leads to the current setting, and what follows it up to the list.
constexpr const char* kPackerHeading = "acking Method\r\n\n\n";
constexpr const char* kPackerQuestion =
    "\r\nPlease select from the following compaction techniques:\r\n\n[33]";
constexpr const char* kProtocolHeading = "ransfer Protocol\r\n\n\n";
constexpr const char* kProtocolQuestion =
    "\r\nPlease select from the following transfer protocols:\r\n\n[33]";

// Shows the choices' lines, takes one of their keys and gives that choice's value.
template <typename Value, size_t N>
Value choose(Caller& caller, const Choice<Value> (&choices)[N]) {
  // The accepted keys are collected while the lines are sent, so a new row in a table needs no
  // change here.
  std::string keys;
  for (const Choice<Value>& c : choices) {
    send_marked(caller, c.line);
    keys += c.key;
  }
  send_text(caller, "\n");
  const uint8_t k = ask_key(caller, {.keys = keys});
  for (const Choice<Value>& c : choices) {
    if (static_cast<uint8_t>(c.key) == k) return c.value;
  }
  // Reached only if the key matches no row, which the key list is there to prevent; the function
  // still has to give a value.
  return choices[N - 1].value;
}

// The switches this board offers: the last, Q, only with QWK packets.
std::span<const Switch> offered_switches(const bbsdata::SetupSettings& setup) {
  // With six rows this gives all six, or the first five without QWK. The span points into a
  // constant table, so it stays valid after the return.
  return std::span(kSwitches).first(std::size(kSwitches) - (bbsdata::qwk_offered(setup) ? 0 : 1));
}

bool switch_on(const Switch& s, uint8_t options) {
  // The comparison inverts the bit for S alone. With options 2, S (bit 0x01) is clear and reads
  // on, and U (bit 0x02) is set and reads on too.
  return ((options & s.bit) != 0) != s.on_when_clear;
}

void option_switches(Caller& caller, MenuContext& ctx) {
  send_marked(caller, kSwitchesHeading);
  const uint8_t options = ctx.user.record.options;
  const std::span<const Switch> offered = offered_switches(ctx.setup);
  for (const Switch& s : offered) {
    send_marked(caller, s.line);
    send_marked(caller, switch_on(s, options) ? kSwitchOn : kSwitchOff);
    send_text(caller, "\r\n");
  }
  send_text(caller, kSwitchesQuestion);
  // No key list is given, so any key is taken and an unmatched one falls out of the loop below
  // with nothing changed or saved.
  const uint8_t k = ask_key(caller, {});
  for (const Switch& s : offered) {
    if (k != static_cast<uint8_t>(s.letter)) continue;
    send_text(caller, s.turned);
    // Flips this one bit and leaves the others as they were: 0xC2 with Q's 0x20 becomes 0xE2.
    ctx.user.record.options ^= s.bit;
    // The state is read from the record after the flip. It is sent before the save, so the caller
    // sees it even when the save then ends the call.
    send_marked(caller, switch_on(s, ctx.user.record.options) ? "[37]>ON<\r\n[33]" : "Off\r\n");
    save_record(caller, ctx);
    return;
  }
}

void packer_choice(Caller& caller, MenuContext& ctx) {
  send_text(caller, kPackerHeading);
  send_text(caller, kPackerCurrent[code(formats::packer(ctx.user.record))]);
  send_marked(caller, kPackerQuestion);
  // There is no key for leaving the packer as it is. If the call ends while choose waits, the
  // record has not been touched yet.
  formats::set_packer(ctx.user.record, choose(caller, kPackerChoices));
  save_record(caller, ctx);
  // Read back from the record after the save, so this confirmation appears only if save_record
  // returned.
  send_text(caller, kPackerChosen[code(formats::packer(ctx.user.record))]);
  send_text(caller, "\r\n");
}

void protocol_choice(Caller& caller, MenuContext& ctx) {
  send_text(caller, kProtocolHeading);
  send_text(caller, kProtocolCurrent[code(formats::protocol(ctx.user.record))]);
  send_marked(caller, kProtocolQuestion);
  // "Select later" is a choice like the others: it stores Protocol::ask, code 0, and the home
  // screen then says "No Protocol Selected".
  formats::set_protocol(ctx.user.record, choose(caller, kProtocolChoices));
  save_record(caller, ctx);
  send_text(caller, kProtocolChosen[code(formats::protocol(ctx.user.record))]);
  send_text(caller, "\r\n");
}

void areas_choice(Caller& caller, MenuContext& ctx) {
  send_text(caller, "reas to Read\r\n\n");
  area_selection(caller, ctx);
}

// The configuration menu's items besides M: the key (echoed when taken), the line shown with its
// colours marked, and what it runs.
struct ConfigItem {
  char key;
  const char* line;
  void (*run)(Caller&, MenuContext&);
};

// Order on the screen; the first line carries the blank line above the list. M is kept out because
// it leaves the loop instead of running something.
constexpr ConfigItem kConfigItems[] = {
    {'A', "\n  <[35]A[33]>reas to Read Selection\r\n", areas_choice},
    {'P', "  <[35]P[33]>acking Method Select\r\n", packer_choice},
    {'T', "  <[35]T[33]>ransfer Protocol Select\r\n", protocol_choice},
    {'O', "  <[35]O[33]>ption Switch Toggles\r\n", option_switches},
};

void home_screen(Caller& caller, const formats::DoorUserRecord& r) {
  const FlavourRow& row = flavour_row(caller.call.flavour);
  send_marked(caller, std::string("\r\n\n [44][36]") + row.configuration_title + "[33][40]\r\n");
  send_text(caller, kProtocolDefault[code(formats::protocol(r))]);
  send_text(caller, kPackerDefault[code(formats::packer(r))]);
  send_text(caller, "\r\n");
  for (const ConfigItem& c : kConfigItems) send_marked(caller, c.line);
  // The flavour's text supplies the rest of the item from the closing ">" on, such as ">ain
  // Dunvane Menu".
  send_marked(caller, std::string("\n  <[35]M[33]") + row.main_menu_item);
  send_marked(caller, "\n    [37]");
}

}  // namespace

void configuration_menu(Caller& caller, MenuContext& ctx) {
  for (;;) {
    home_screen(caller, ctx.user.record);
    std::string keys = "M";
    for (const ConfigItem& c : kConfigItems) keys += c.key;
    const uint8_t k = ask_key(caller, {.keys = keys});
    if (k == 'M') {
      send_text(caller, "Main Menu\r\n");
      colour(caller, 37);
      return;
    }
    // Starting at the first row keeps the pointer valid whatever the key.
    const ConfigItem* chosen = &kConfigItems[0];
    for (const ConfigItem& c : kConfigItems) {
      if (static_cast<uint8_t>(c.key) == k) chosen = &c;
    }
    // The echo must come before run, since each item's first text completes the word.
    send_text(caller, cformat("%c", chosen->key));
    chosen->run(caller, ctx);
  }
}

}  // namespace maildoor::menus
