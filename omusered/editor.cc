/*
 * Runs the editor as nested pick lists: choosing a user opens that user's areas, and the hot key
 * opens the toggles window over whichever list is up. An empty outcome returns to the list before,
 * while an exit code passes up through them all to run(), which turns it into an Ending.
 */
#include "omusered/editor.h"

#include <algorithm>

namespace omusered {

Editor::Editor(ScreenLib& screen, const AreaTable& areas,
               std::function<std::optional<std::string>()> locate_user_file, LocalTime local)
    : screen_(screen),
      areas_(areas),
      locate_user_file_(std::move(locate_user_file)),
      local_(std::move(local)) {}

void Editor::hot_key_on() {
  screen_.set_hot_key([this] { return show_toggles(); });
}

Ending Editor::run(const std::vector<UserEntry>& users) {
  PickList list{kUserListTitle, kMaxListRows, kUserLineWidth, {}, {}};
  for (const auto& u : users) list.lines.push_back(user_line(u.record, local_));
  // Lines were added in the order of `users`, so the chosen index fits both.
  list.on_choose = [&](size_t i) { return show_areas(users[i]); };

  screen_.key_help(kUserListHelp);
  hot_key_on();
  Outcome end = screen_.pick(list);
  // The handler holds `this`, so it is removed before the editor can go.
  screen_.set_hot_key({});
  if (end == kUserFileGoneCode) return Ending{kUserFileGoneCode, std::string(kUserFileGone)};
  return Ending{end.value_or(0), {}};
}

Outcome Editor::show_areas(const UserEntry& user) {
  // The record is taken from the line's own place in the file, never found again by a name
  // that two users may share in their first 25 characters.
  auto host = locate_user_file_();
  if (!host) return kUserFileGoneCode;
  auto rec = reread_user(*host, user);
  if (!rec) return kUserFileGoneCode;
  // The read worked, but the record no longer belongs to this user; the list stays open.
  if (!*rec) {
    screen_.notice(kRecordChanged);
    return std::nullopt;
  }
  std::vector<std::string> lines = selected_area_lines(**rec, areas_);
  // Must come before `lines` is moved into the list.
  int width = area_window_width(lines);
  screen_.key_help(kAreaListHelp);
  Outcome end = screen_.pick(PickList{kAreaListTitle, kMaxListRows, width, std::move(lines), {}});
  screen_.key_help(kUserListHelp);
  return end;
}

Outcome Editor::show_toggles() {
  // Off while the window is open, so F3 cannot open it again on top of itself.
  screen_.set_hot_key({});
  screen_.save_screen();
  PickList list{kTogglesTitle, static_cast<int>(kToggleLines.size()), kTogglesWidth, {}, {}};
  for (auto l : kToggleLines) list.lines.emplace_back(l);
  Outcome end = screen_.pick(list);
  screen_.restore_screen();
  hot_key_on();
  return end;
}

}  // namespace omusered
