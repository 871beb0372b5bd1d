// The door's flavours and its version: one row of names and titles for each flavour, so that a
// screen, a log line or a bundle file asks the row instead of deciding for itself.
#pragma once

#include <cstddef>
#include <string_view>

namespace maildoor {

// The version every program of the kit shows, on its screens, in the bundle and on --version.
inline constexpr std::string_view kDoorVersion = "1.40";

// The BBS the door runs under decides its flavour (see read_hand_over).
enum class Flavour { Kelvane, Morvane, Dunvane };

struct FlavourRow {
  Flavour flavour;
  const char* name;             // the welcome, the main menu and the bundle's banner
  const char* tag;              // the status bar, the log lines and some titles
  std::string_view bbs_type;    // the four letters in the bundle's user file
  const char* menu_title_left;  // the ornaments around the main menu's title
  const char* menu_title_right;
  const char* selection_title;      // the area selection's title
  const char* configuration_title;  // the configuration menu's title
  const char* main_menu_item;       // the configuration menu's way back to the main menu
};

// In the order of Flavour.
inline constexpr FlavourRow kFlavours[] = {
    {Flavour::Kelvane, "Kelvane", "KVN", "SBBS", "\xB2\xB1\xB0\xB1\xB2\xB1\xB0\xB1\xB2\xB1",
     "\xB1\xB2\xB1\xB0\xB1\xB2\xB1\xB0\xB1\xB2",
     "\xB2\xB1\xB0\xB1\xB2 KVN Area Selection \xB2\xB1\xB0\xB1\xB2",
     "\xB2\xB1\xB0\xB1\xB2 KVN Configuration \xB2\xB1\xB0\xB1\xB2", ">ain KVN Menu\r\n"},
    {Flavour::Morvane, "Morvane", "MVN", "REAC", "\xB2\xB1\xB0\xB1\xB2\xB1",
     "\xB1\xB2\xB1\xB0\xB1\xB2", "\xB2\xB1\xB0\xB1\xB2 MVN Area Selection \xB2\xB1\xB0\xB1\xB2",
     "\xB2\xB1\xB0\xB1\xB2 MVN Configuration \xB2\xB1\xB0\xB1\xB2", ">ain MVN Menu\r\n"},
    {Flavour::Dunvane, "Dunvane", "DVN", "QWIK", "\xB2\xB1\xB0\xB1\xB2", "\xB2\xB1\xB0\xB1\xB2",
     "\xB2\xB1\xB0\xB1\xB2 DVN Area Selection \xB2\xB1\xB0\xB1\xB2",
     "\xB2\xB1\xB0\xB1\xB2 DVN Configuration \xB2\xB1\xB0\xB1\xB2", ">ain Dunvane Menu\r\n"},
};

// The row of flavour `f`.
constexpr const FlavourRow& flavour_row(Flavour f) { return kFlavours[static_cast<size_t>(f)]; }

}  // namespace maildoor
