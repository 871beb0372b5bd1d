/*
 * Runs the editor against a scripted screen and compares the log of its calls with the expected
 * order. Each pick list takes one script of keys, and lists opened from it take the scripts that
 * follow. The user file is a real one in a temporary folder, so a test can change or remove it
 * after the list has been read.
 */
#include "omusered/editor.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>

#include "omusered/test_support.h"

namespace omusered {
namespace {

using testing::TempDir;
using testing::user;
using testing::user_file;
using testing::write_bytes;

// What the SysOp does in one pick list: Enter on line n (n >= 0), F3 (kF3), then Esc.
constexpr int kF3 = -1;

class FakeScreen : public ScreenLib {
 public:
  std::deque<std::vector<int>> scripts;  // one per pick list, in the order they open
  std::vector<std::string> log;

  void key_help(int text) override { log.push_back("help " + std::to_string(text)); }
  void set_hot_key(std::function<Outcome()> h) override {
    hot_ = std::move(h);
    log.push_back(hot_ ? "hot on" : "hot off");
  }
  Outcome pick(const PickList& list) override {
    std::string entry = "pick " + std::to_string(list.title) + " w" + std::to_string(list.width) +
                        " r" + std::to_string(list.rows);
    for (const auto& l : list.lines) entry += " [" + l + "]";
    log.push_back(entry);
    std::vector<int> keys;
    if (!scripts.empty()) {
      // The script is taken off before its keys run, because a nested list takes the next one from
      // the front. With none left, the list acts as if Esc were pressed at once.
      keys = scripts.front();
      scripts.pop_front();
    }
    for (int k : keys) {
      Outcome end;
      if (k == kF3 && hot_) {
        // The handler replaces hot_ while it runs, so a copy is called.
        auto hot = hot_;
        end = hot();
      } else if (k >= 0 && list.on_choose) {
        end = list.on_choose(static_cast<size_t>(k));
      }
      // An exit code ends the list at once, and the remaining keys are not used.
      if (end) return end;
    }
    return std::nullopt;
  }
  void notice(std::string_view text) override { log.push_back("notice " + std::string(text)); }
  void save_screen() override { log.push_back("save"); }
  void restore_screen() override { log.push_back("restore"); }
  void close() override {}

 private:
  std::function<Outcome()> hot_;
};

// Stands in for local time, so the user lines do not depend on the machine's time zone.
std::tm utc(std::time_t t) {
  std::tm out{};
  gmtime_r(&t, &out);
  return out;
}

class EditorTest : public ::testing::Test {
 protected:
  // Gives areas 1 to 200 the tags T1 to T200, so a shown line tells which area it came from.
  EditorTest() {
    for (int a = 1; a <= kAreaCount; ++a)
      areas_.tag[static_cast<size_t>(a)] = "T" + std::to_string(a);
  }
  std::vector<UserEntry> write_users(const std::vector<formats::DoorUserRecord>& users) {
    write_bytes(file(), user_file(users));
    return *read_user_list(file());
  }
  Ending run(const std::vector<UserEntry>& users) {
    Editor editor(
        screen_, areas_,
        [this]() -> std::optional<std::string> {
          // Looked up at each call, so removing the file during a test takes effect.
          if (!std::filesystem::exists(file())) return std::nullopt;
          return file();
        },
        utc);
    return editor.run(users);
  }
  std::string file() const { return tmp_ / "DVN_CONF.SYS"; }

  TempDir tmp_;
  AreaTable areas_;
  FakeScreen screen_;
};

const std::string kShared = "ALEXANDRA CHRISTINA MONTG";  // the 25 characters the list shows

TEST_F(EditorTest, EachOfTwoUsersSharingTwentyFiveCharactersShowsOwnAreas) {
  auto users =
      write_users({user(kShared + "OMERY", 1, {1, 2}), user(kShared + "OMERY-SMITH", 2, {199})});
  screen_.scripts = {{1, 0}, {}, {}};
  Ending end = run(users);
  EXPECT_EQ(end.code, 0);
  EXPECT_EQ(end.message, "");
  std::string list = "pick 2 w71 r17 [" + user_line(users[0].record, utc) + "] [" +
                     user_line(users[1].record, utc) + "]";
  std::vector<std::string> want = {
      "help 4",
      "hot on",
      list,
      "help 5",
      "pick 6 w16 r17 [199 T199]",
      "help 4",
      "help 5",
      "pick 6 w16 r17 [  1 T1] [  2 T2]",
      "help 4",
      "hot off",
  };
  EXPECT_EQ(screen_.log, want);
}

TEST_F(EditorTest, ARecordThatNowHoldsAnotherUserIsNotShown) {
  auto users = write_users({user("BOB", 1, {3}), user("CAROL", 2, {4})});
  write_users({user("ANNE", 3, {7}), user("BOB", 1, {3}), user("CAROL", 2, {4})});
  screen_.scripts = {{1}};
  Ending end = run(users);
  EXPECT_EQ(end.code, 0);
  // Entry 2 is the user list itself, copied from the log because its text is not tested here.
  std::vector<std::string> want = {"help 4", "hot on", screen_.log.at(2),
                                   "notice " + std::string(kRecordChanged), "hot off"};
  EXPECT_EQ(screen_.log, want);
}

TEST_F(EditorTest, AUserFileGoneEndsWith254) {
  auto users = write_users({user("BOB", 1, {3})});
  // Removed after the list was read, so the loss shows only when a user is chosen.
  std::filesystem::remove(file());
  screen_.scripts = {{0}};
  Ending end = run(users);
  EXPECT_EQ(end.code, 254);
  EXPECT_EQ(end.message, "** ERROR ** Programming Error - DVN_CONF.SYS no longer found...\n\r");
  // The hot key is taken off even when the run ends with an error.
  EXPECT_EQ(screen_.log.back(), "hot off");
}

TEST_F(EditorTest, TogglesWindowSavesAndRestoresWithoutItsHotKey) {
  // With no users the list still opens, and its hot key works.
  auto users = write_users({});
  screen_.scripts = {{kF3}, {}};
  Ending end = run(users);
  EXPECT_EQ(end.code, 0);
  std::string toggles = "pick 7 w36 r7";
  for (auto l : kToggleLines) toggles += " [" + std::string(l) + "]";
  // The key goes off before the save and comes back after the restore; the last "hot off" is from
  // run() ending.
  std::vector<std::string> want = {"help 4", "hot on",  "pick 2 w71 r17", "hot off", "save",
                                   toggles,  "restore", "hot on",         "hot off"};
  EXPECT_EQ(screen_.log, want);
}

}  // namespace
}  // namespace omusered
