// The user editor's screens: the user list, a user's selected areas and the toggles window. Every
// change is written at once through the door's own writer of DVN_CONF.SYS, on the record as the
// file holds it at that moment.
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
  Ending run(std::vector<UserEntry> users);

 private:
  Outcome on_user_key(int key, size_t line);
  Outcome show_areas(size_t user);
  Outcome modify(size_t user);
  Outcome remove(size_t user);
  Outcome insert_area(size_t user);
  // Applies `change` to the user's record as the file holds it now and writes it; false when
  // nothing was written (the SysOp has been told why, or the file has gone: `end` is set).
  bool change_user(size_t user, const std::function<void(formats::DoorUserRecord&)>& change,
                   Outcome& end);
  // A key read until it is one of `keys` or Esc (kKeyEsc); other keys ring the bell.
  int choose(std::string_view question, std::string_view keys);
  void forget(size_t user);

  ScreenLib& screen_;
  const AreaTable& areas_;
  std::function<std::optional<std::string>()> locate_user_file_;
  LocalTime local_;
  std::vector<UserEntry> users_;
  PickList list_;
};

}  // namespace omusered
