// The user editor's screens: the user list, a user's selected areas and the toggles window.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "omusered/config.h"
#include "omusered/lines.h"
#include "omusered/screen_lib.h"
#include "omusered/user_file.h"

namespace omusered {

// How the program ends: its exit code and the text shown once the screen is given back.
struct Ending {
  int code = 0;
  std::string message;
};

inline constexpr std::string_view kMissingUserFile =
    "** ERROR **  Missing DVN_CONF.SYS user file...\n\r";
inline constexpr std::string_view kUserFileGone =
    "** ERROR ** Programming Error - DVN_CONF.SYS no longer found...\n\r";
inline constexpr int kUserFileGoneCode = 254;

class Editor {
 public:
  // `locate_user_file` finds DVN_CONF.SYS afresh each time a record is looked up.
  Editor(ScreenLib& screen, const AreaTable& areas,
         std::function<std::optional<std::string>()> locate_user_file, LocalTime local);

  // Runs the user list until the SysOp leaves it; the screen is not closed here.
  Ending run(const std::vector<UserEntry>& users);

 private:
  Outcome show_areas(const UserEntry& user);
  Outcome show_toggles();
  void hot_key_on();

  ScreenLib& screen_;
  const AreaTable& areas_;
  std::function<std::optional<std::string>()> locate_user_file_;
  LocalTime local_;
};

}  // namespace omusered
