#include "omusered/editor.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>

#include "omusered/test_support.h"

namespace omusered {
namespace {

using testing::TempDir;
using testing::user;
using testing::user_file;
using testing::write_bytes;

// One key pressed in a pick list, with the line the bar is on.
struct Press {
  int key;
  size_t line = 0;
};

class FakeScreen : public ScreenLib {
 public:
  std::deque<std::vector<Press>> scripts;  // one per pick list, in the order they open
  std::deque<int> answers;                 // the keys that answer questions, in order
  std::vector<std::string> log;

  void key_help(int text) override { log.push_back("help " + std::to_string(text)); }
  Outcome pick(PickList& list) override {
    log.push_back(describe(list));
    std::vector<Press> keys;
    if (!scripts.empty()) {
      keys = scripts.front();
      scripts.pop_front();
    }
    for (Press p : keys) {
      Outcome end;
      if (p.key == kKeyEnter) {
        if (list.on_choose) end = list.on_choose(p.line);
      } else if (list.on_key) {
        end = list.on_key(p.key, list.lines.empty() ? kNoLine : p.line);
      }
      if (end) return end;
      log.push_back("  " + describe(list));
    }
    return std::nullopt;
  }
  void notice(std::string_view text) override { log.push_back("notice " + std::string(text)); }
  int ask(std::string_view q) override {
    log.push_back("ask " + std::string(q));
    int key = answers.empty() ? kKeyEsc : answers.front();
    if (!answers.empty()) answers.pop_front();
    return key;
  }
  void bell() override { log.push_back("bell"); }
  void save_screen() override { log.push_back("save"); }
  void restore_screen() override { log.push_back("restore"); }
  void close() override {}

 private:
  static std::string describe(const PickList& list) {
    std::string entry = "pick " + std::to_string(list.title) + " w" + std::to_string(list.width) +
                        " r" + std::to_string(list.rows);
    for (const auto& l : list.lines) entry += " [" + l + "]";
    return entry;
  }
};

// Stands in for local time, so the user lines do not depend on the machine's time zone.
std::tm utc(std::time_t t) {
  std::tm out{};
  gmtime_r(&t, &out);
  return out;
}

std::vector<std::byte> slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto b = std::as_bytes(std::span<const char>(s.data(), s.size()));
  return {b.begin(), b.end()};
}

class EditorTest : public ::testing::Test {
 protected:
  EditorTest() {
    for (int a = 1; a <= kAreaCount; ++a)
      if (a <= 4 || a >= 199) areas_[static_cast<size_t>(a)].tag = "T" + std::to_string(a);
  }
  std::vector<UserEntry> write_users(const std::vector<formats::DoorUserRecord>& users) {
    write_bytes(file(), user_file(users));
    return *read_user_list(file());
  }
  Ending run(const std::vector<UserEntry>& users) {
    Editor editor(
        screen_, areas_,
        [this]() -> std::optional<std::string> {
          if (!std::filesystem::exists(file())) return std::nullopt;
          return file();
        },
        utc);
    return editor.run(users);
  }
  std::string file() const { return tmp_ / "DVN_CONF.SYS"; }
  std::vector<std::byte> bytes() const { return slurp(file()); }

  TempDir tmp_;
  AreaTable areas_;
  FakeScreen screen_;
};

const std::string kShared = "ALEXANDRA CHRISTINA MONTG";  // the 25 characters the list shows

TEST_F(EditorTest, EachOfTwoUsersSharingTwentyFiveCharactersShowsOwnAreas) {
  auto users =
      write_users({user(kShared + "OMERY", 1, {1, 2}), user(kShared + "OMERY-SMITH", 2, {199})});
  screen_.scripts = {{{kKeyEnter, 1}, {kKeyEnter, 0}}, {}, {}};
  Ending end = run(users);
  EXPECT_EQ(end.code, 0);
  EXPECT_EQ(end.message, "");
  std::string list = "pick 2 w71 r17 [" + user_line(users[0].record, utc) + "] [" +
                     user_line(users[1].record, utc) + "]";
  std::vector<std::string> want = {
      "help 4", list,        "help 5", "pick 6 w16 r17 [199 T199]",
      "help 4", "  " + list, "help 5", "pick 6 w16 r17 [  1 T1] [  2 T2]",
      "help 4", "  " + list,
  };
  EXPECT_EQ(screen_.log, want);
}

TEST_F(EditorTest, AUserFileGoneEndsWith254) {
  auto users = write_users({user("BOB", 1, {3})});
  std::filesystem::remove(file());
  for (Press p : {Press{kKeyEnter}, Press{kKeyF3}}) {
    screen_.scripts = {{p}, {{'S'}}};
    Ending end = run(users);
    EXPECT_EQ(end.code, 254);
    EXPECT_EQ(end.message, "** ERROR ** Programming Error - DVN_CONF.SYS no longer found...\n\r");
  }
}

// F3 on a user: the door's letters and rules, each change written at once over the record as
// the file holds it then, the window and the user's line showing the new settings.
TEST_F(EditorTest, ModifyingAUserWritesOnlyTheFieldsTheSysOpChanged) {
  auto users = write_users({user("ANNE", 1, {2}), user("BOB", 2, {3})});
  // A door counts ANNE's mailbag after the list was read; the SysOp's changes keep it.
  auto anne = users[0].record;
  anne.mailbags_downloaded = 9;
  write_bytes(file(), user_file({anne, users[1].record}));
  std::vector<std::byte> want = bytes();

  screen_.scripts = {{{kKeyF3, 0}}, {{'T'}, {'T'}, {'P'}, {'S'}, {'Q'}, {kKeyEnter, 4}}};
  // T: a key no protocol has rings the bell, then Zmodem; T again, Esc: nothing written.
  // P: LHARC. Then S, a key of no switch, and Enter on the Detail line.
  screen_.answers = {'Q', 'Z', kKeyEsc, 'L'};
  ASSERT_EQ(run(users).code, 0);

  const size_t at = formats::kDoorUserSize;  // ANNE's record
  want[at + 35] ^= std::byte{0x01 | 0x04};   // S and D
  want[at + 69] |= std::byte{0xC0 | 0x30};   // Zmodem, LHARC
  EXPECT_EQ(bytes(), want);

  auto now = *read_user_list(file());
  std::vector<std::string> window = toggle_lines(now[0].record);
  EXPECT_EQ(window[0], " <T>ransfer = Zmodem, Ymodem, Xmodem Zmodem");
  EXPECT_EQ(window[1], "   <P>acker = pkZip, Lharc or Arc    Lharc");
  EXPECT_EQ(window[2], "Search Outside User Selected Areas   Off");
  EXPECT_EQ(window[4], "Detail Displayed During Mail Extract ON");
  std::string shown = "  pick 7 w43 r7";
  for (const auto& l : window) shown += " [" + l + "]";
  EXPECT_EQ(std::count(screen_.log.begin(), screen_.log.end(), "bell"), 2);
  EXPECT_EQ(std::find(screen_.log.begin(), screen_.log.end(), shown) + 1,
            std::find(screen_.log.begin(), screen_.log.end(), "restore"));
  EXPECT_NE(std::find(screen_.log.begin(), screen_.log.end(),
                      "  pick 2 w71 r17 [" + user_line(now[0].record, utc) + "] [" +
                          user_line(now[1].record, utc) + "]"),
            screen_.log.end());
}

TEST_F(EditorTest, DeletingAUserAsksFirstAndKeepsEveryOtherByte) {
  auto users = write_users({user("ANNE", 1, {2}), user("BOB", 2, {3}), user("CAROL", 3)});
  const std::vector<std::byte> before = bytes();
  // No, Esc, then a key that is no answer (bell) and yes; then BOB, the next line, went too.
  screen_.scripts = {{{kKeyDel, 1}, {kKeyDel, 1}, {kKeyDel, 1}}};
  screen_.answers = {'N', kKeyEsc, 'X', 'Y'};
  ASSERT_EQ(run(users).code, 0);
  std::vector<std::byte> want = before;
  want.erase(want.begin() + 2 * formats::kDoorUserSize, want.begin() + 3 * formats::kDoorUserSize);
  EXPECT_EQ(bytes(), want);
  EXPECT_EQ(std::count(screen_.log.begin(), screen_.log.end(),
                       "ask Delete User BOB - Are You Sure? (Y/N)"),
            4);
  EXPECT_EQ(screen_.log.back(), "  pick 2 w71 r17 [" + user_line(users[0].record, utc) + "] [" +
                                    user_line(users[2].record, utc) + "]");
}

// DEL and INS in the areas window; the list offers only tagged areas 1 to 199 that the user
// lacks, and the record keeps the defaults marker as the door sets it.
TEST_F(EditorTest, AreasAreDroppedAndInsertedInTheRecordAsItIsNow) {
  auto bob = user("BOB", 2);
  formats::set_default_area(bob, 2, true);  // selected, but no defaults marker
  formats::set_default_area(bob, 4, true);
  formats::set_packer(bob, formats::Packer::pkzip);
  auto users = write_users({user("ANNE", 1), bob});
  // A door adds AARON meanwhile: BOB's record moves one place on.
  write_users({user("AARON", 3), user("ANNE", 1), bob});

  screen_.scripts = {{{kKeyEnter, 1}}, {{kKeyDel, 0}, {kKeyIns}, {kKeyIns}}, {{kKeyEnter, 3}}, {}};
  ASSERT_EQ(run(users).code, 0);

  auto now = *read_user_list(file());
  ASSERT_EQ(now.size(), 3u);
  formats::DoorUserRecord want = bob;
  formats::set_defaults_marker(want);
  formats::set_default_area(want, 2, false);
  formats::set_default_area(want, 199, true);
  EXPECT_EQ(formats::encode(now[2].record), formats::encode(want));
  std::vector<std::string> expect = {
      "pick 6 w16 r17 [  2 T2] [  4 T4]",
      "  pick 6 w16 r17 [  4 T4]",
      "help 10",
      "pick 9 w16 r17 [  1 T1] [  2 T2] [  3 T3] [199 T199]",
      "help 5",
      "  pick 6 w16 r17 [  4 T4] [199 T199]",
      "help 10",
      "pick 9 w16 r17 [  1 T1] [  2 T2] [  3 T3]",
      "help 5",
      "  pick 6 w16 r17 [  4 T4] [199 T199]",
      "help 4",
  };
  auto from = std::find(screen_.log.begin(), screen_.log.end(), expect[0]);
  ASSERT_NE(from, screen_.log.end());
  EXPECT_EQ(std::vector<std::string>(from, std::min(from + 11, screen_.log.end())), expect);
}

}  // namespace
}  // namespace omusered
