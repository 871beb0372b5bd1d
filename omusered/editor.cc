/*
 * Turns keys pressed in nested pick lists into edits of single user records. users_ and
 * list_.lines match index for index, so a line number doubles as a user number, and whatever
 * changes one must change the other. Each edit of a record goes as a small function to
 * change_user(), which locates the file again, has the record updated there and takes the stored
 * result back into both. An Outcome without a value keeps a list open and one with a value closes
 * it; left() stops kLeaveList from closing the next list outward.
 */
#include "omusered/editor.h"

#include <algorithm>

#include "maildoor/bbsdata/door_user_file.h"

namespace omusered {
namespace {

formats::Protocol protocol_of(int key) {
  switch (key) {
    case 'Z':
      return formats::Protocol::zmodem;
    case 'Y':
      return formats::Protocol::ymodem;
    case 'X':
      return formats::Protocol::xmodem;
    default:
      // Only 'S' comes here from modify(): choose() lets through Z, Y, X and S, and Esc is taken
      // out before.
      return formats::Protocol::ask;
  }
}

formats::Packer packer_of(int key) {
  switch (key) {
    case 'Z':
      return formats::Packer::pkzip;
    case 'A':
      return formats::Packer::pkarc;
    default:
      return formats::Packer::lharc;
  }
}

// A choice made in a list that ends it as Esc would, the lists around it going on.
Outcome left(Outcome end) { return end == kLeaveList ? std::nullopt : end; }

}  // namespace

Editor::Editor(ScreenLib& screen, const AreaTable& areas,
               std::function<std::optional<std::string>()> locate_user_file, LocalTime local)
    : screen_(screen),
      areas_(areas),
      locate_user_file_(std::move(locate_user_file)),
      local_(std::move(local)) {}

Ending Editor::run(std::vector<UserEntry> users) {
  users_ = std::move(users);
  list_ = PickList{kUserListTitle, kMaxListRows, kUserLineWidth, {}, {}, {}};
  for (const auto& u : users_) list_.lines.push_back(user_line(u.record, local_));
  list_.on_choose = [this](size_t i) { return show_areas(i); };
  list_.on_key = [this](int key, size_t line) { return on_user_key(key, line); };

  screen_.key_help(kUserListHelp);
  Outcome end = left(screen_.pick(list_));
  // Any other value is passed on without a message, such as 143 after SIGTERM; Esc on the user
  // list gives 0.
  if (end == kUserFileGoneCode) return Ending{kUserFileGoneCode, std::string(kUserFileGone)};
  return Ending{end.value_or(0), {}};
}

Outcome Editor::on_user_key(int key, size_t line) {
  if (line == kNoLine) return std::nullopt;
  if (key == kKeyF3) return modify(line);
  if (key == kKeyDel) return remove(line);
  return std::nullopt;
}

int Editor::choose(std::string_view question, std::string_view keys) {
  for (;;) {
    int key = screen_.ask(question);
    // The limit is tested before the cast: a special key's code such as 0x15A would otherwise
    // shrink to 0x5A and pass for 'Z'.
    if (key == kKeyEsc || (key < 0x100 && keys.find(static_cast<char>(key)) != keys.npos))
      return key;
    screen_.bell();
  }
}

void Editor::forget(size_t user) {
  // Read before the erase, after which this index belongs to the next user. Records behind the
  // removed one are taken to move up by one: with size S, removing the one at S turns 2S into S
  // and leaves 0 alone.
  const uint64_t at = users_[user].offset;
  users_.erase(users_.begin() + static_cast<long>(user));
  list_.lines.erase(list_.lines.begin() + static_cast<long>(user));
  // Only a hint: a record that moved otherwise is found again by its name.
  for (auto& u : users_)
    if (u.offset > at) u.offset -= formats::kDoorUserSize;
}

bool Editor::change_user(size_t user, const std::function<void(formats::DoorUserRecord&)>& change,
                         Outcome& end) {
  auto host = locate_user_file_();
  if (!host) {
    end = kUserFileGoneCode;
    return false;
  }
  UserEntry& u = users_[user];
  auto done = maildoor::bbsdata::update_door_user(*host, u.record.name, u.offset, change);
  if (!done) {
    screen_.notice(write_failure(done.error()));
    return false;
  }
  // No record was found to change. The line stays on the list here, while remove() and
  // show_areas() drop it.
  if (!*done) {
    screen_.notice(kUserGone);
    return false;
  }
  u = UserEntry{(*done)->offset, std::move((*done)->record)};
  list_.lines[user] = user_line(u.record, local_);
  return true;
}

Outcome Editor::remove(size_t user) {
  if (choose(delete_question(users_[user].record), "YN") != 'Y') return std::nullopt;
  auto host = locate_user_file_();
  if (!host) return kUserFileGoneCode;
  const UserEntry& u = users_[user];
  auto removed = maildoor::bbsdata::remove_door_user(*host, u.record.name, u.offset);
  if (!removed) {
    screen_.notice(write_failure(removed.error()));
    return std::nullopt;
  }
  if (!*removed) screen_.notice(kUserGone);
  // Reached when the record was removed and also when it had gone already, but not after a failed
  // write, which keeps the line. It comes last because u refers into users_.
  forget(user);
  return std::nullopt;
}

Outcome Editor::modify(size_t user) {
  screen_.save_screen();
  screen_.key_help(kModifyHelp);
  PickList toggles{kTogglesTitle,
                   static_cast<int>(kToggleLines.size()),
                   kToggleLineWidth,
                   toggle_lines(users_[user].record),
                   {},
                   {}};
  auto act = [&](int key) -> Outcome {
    std::function<void(formats::DoorUserRecord&)> change;
    if (key == 'T') {
      int k = choose(kProtocolQuestion, "ZYXS");
      if (k == kKeyEsc) return std::nullopt;
      change = [p = protocol_of(k)](formats::DoorUserRecord& r) { formats::set_protocol(r, p); };
    } else if (key == 'P') {
      // As at the door, a packer once chosen can only be replaced by another.
      int k = choose(kPackerQuestion, "ZAL");
      if (k == kKeyEsc) return std::nullopt;
      change = [p = packer_of(k)](formats::DoorUserRecord& r) { formats::set_packer(r, p); };
    } else if (auto at = std::find(kToggleKeys.begin() + 2, kToggleKeys.end(), key);
               at != kToggleKeys.end()) {
      // The first two keys have no option bit; the third stands for bit 0, value 1, and the fifth
      // for 1 << 2, value 4.
      const auto bit = static_cast<uint8_t>(1u << (at - kToggleKeys.begin() - 2));
      change = [bit](formats::DoorUserRecord& r) { r.options ^= bit; };
    } else {
      screen_.bell();
      return std::nullopt;
    }
    Outcome end;
    if (change_user(user, change, end)) toggles.lines = toggle_lines(users_[user].record);
    return end;
  };
  // Enter works as the letter of its line, so kToggleKeys and the lines must keep one order.
  toggles.on_choose = [&](size_t line) { return act(kToggleKeys[line]); };
  toggles.on_key = [&](int key, size_t) { return act(key); };
  Outcome end = left(screen_.pick(toggles));
  screen_.restore_screen();
  screen_.key_help(kUserListHelp);
  return end;
}

Outcome Editor::show_areas(size_t user) {
  auto host = locate_user_file_();
  if (!host) return kUserFileGoneCode;
  // Two layers: no outer value means that the look-up itself failed, which ends the editor; no
  // inner value means that the user is no longer there.
  auto now = reread_user(*host, users_[user]);
  if (!now) return kUserFileGoneCode;
  if (!*now) {
    screen_.notice(kUserGone);
    forget(user);
    return std::nullopt;
  }
  users_[user] = std::move(**now);
  list_.lines[user] = user_line(users_[user].record, local_);

  std::vector<int> numbers = selected_areas(users_[user].record, areas_);
  PickList shown{kAreaListTitle, kMaxListRows, 0, {}, {}, {}};
  // numbers and shown.lines are renewed together, since the handler uses a line's index to look up
  // its area number.
  auto redraw = [&] {
    numbers = selected_areas(users_[user].record, areas_);
    shown.lines = area_lines(numbers, areas_);
    shown.width = area_window_width(shown.lines);
  };
  redraw();
  // The window's list is what the user has from now on: a record without the defaults marker
  // gets it, as the door gives it whenever defaults are saved.
  shown.on_key = [&](int key, size_t line) -> Outcome {
    Outcome end;
    if (key == kKeyDel && line != kNoLine) {
      const int area = numbers[line];
      if (change_user(
              user,
              [area](formats::DoorUserRecord& r) {
                formats::set_defaults_marker(r);
                formats::set_area_position(r, area + 4, false);
              },
              end))
        redraw();
    } else if (key == kKeyIns) {
      end = insert_area(user);
      if (!end) redraw();
    }
    return end;
  };
  screen_.key_help(kAreaListHelp);
  Outcome end = left(screen_.pick(shown));
  screen_.key_help(kUserListHelp);
  return end;
}

Outcome Editor::insert_area(size_t user) {
  const std::vector<int> free = areas_to_insert(users_[user].record, areas_);
  std::vector<std::string> lines = area_lines(free, areas_);
  int width = area_window_width(lines);
  PickList offer{kInsertTitle, kMaxListRows, width, std::move(lines), {}, {}};
  offer.on_choose = [&](size_t line) -> Outcome {
    const int area = free[line];
    Outcome end;
    change_user(
        user,
        [area](formats::DoorUserRecord& r) {
          formats::set_defaults_marker(r);
          formats::set_default_area(r, area, true);
        },
        end);
    // One choice closes the offer, whether or not it was written. left() below turns kLeaveList
    // into no value, so the areas list goes on, while kUserFileGoneCode travels outward and ends
    // the lists around it too.
    return end ? end : Outcome(kLeaveList);
  };
  screen_.key_help(kInsertHelp);
  Outcome end = left(screen_.pick(offer));
  screen_.key_help(kAreaListHelp);
  return end;
}

}  // namespace omusered
