/*
 * Tests the new-message start number, the message allowance, the main menu's dialogue and the two
 * lists shown after the header scan. The value tests call plain functions; the others drive a
 * fixture whose keys arrive on a fake line before the code under test runs, and then compare the
 * bytes sent with literal text. A call that ends does so by a CallEnded exception, which the
 * helpers turn into an exit code. The menu fixture replaces upload, configure and pack with
 * recorders, so the tests run no packer or transfer. The after-scan fixture builds on it, adding
 * areas and a summary kept in memory.
 */
#include "maildoor/main_flow.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "formats/door_user.h"
#include "maildoor/call/caller.h"
#include "maildoor/call/end_call.h"
#include "maildoor/call/fossil.h"
#include "maildoor/menus/area_selection.h"
#include "maildoor/menus/main_menu.h"
#include "maildoor/testing/door_fixture.h"
#include "platform/clock.h"
#include "platform/files/dos_paths.h"
#include "platform/testing/fake_console.h"
#include "platform/testing/fake_line.h"
#include "platform/testing/temp_dir.h"

namespace maildoor {
namespace {

// The allowance is a rate per minute, chosen by speed, times the minutes left, and then capped by
// the limit. At 2400 the rate is 30, so 10 minutes give 300; at 38400 it is 480, so one minute
// gives 480.
TEST(MainFlowValues, AllowanceFollowsTheSpeedAndNeverPassesTheLimit) {
  struct Case {
    uint16_t record;
    uint32_t baud;
    long minutes;
    int16_t limit;
    uint16_t allowance;
  };
  for (const Case& c : {
           Case{1, 2400, 10, 995, 300},
           Case{1, 0, 10, 995, 600},        // a local call counts 60 a minute
           Case{1, 14400, 10, 995, 995},    // an unlisted speed counts as the row below it
           Case{1, 115200, 1, 995, 480},    // as a host on Linux always reports, 38400's row
           Case{1, 33600, 1, 995, 240},     // 19200's
           Case{1, 600, 10, 995, 50},       // below 1200 the slowest row, 5 a minute
           Case{1, 38400, 137, 995, 995},   // 65760 would wrap to 224 in 16 bits
           Case{1, 38400, 137, -1, 65535},  // the limit is compared as unsigned
           Case{1, 2400, -3, 995, 995},     // a negative product gives the limit
           Case{0, 2400, 1, 995, 995},      // the SysOp's record always gets the limit
       }) {
    // The minutes go in as text, and record 0 becomes the flag that gives the SysOp the limit
    // whatever the speed and time.
    EXPECT_EQ(
        menus::allowance_for(c.record == 0, c.baud, std::to_string(c.minutes), c.limit).allowance,
        c.allowance)
        << c.baud << " " << c.minutes;
  }
}

TEST(MainFlowValues, FirstNewNumber) {
  EXPECT_EQ(first_new_number(10, 1, 0), 11);
  EXPECT_EQ(first_new_number(0, 50, 0), 50);      // never below the first message
  EXPECT_EQ(first_new_number(0, 1, 800), 1);      // the mark only ever lowers it
  EXPECT_EQ(first_new_number(900, 1, 800), 800);  // a caller new to the door starts at the mark
  // The sum is made in 32 bits, so 65536 is cut to 65535. In 16 bits it would wrap to 0 and be
  // raised to 1, offering the whole base again.
  EXPECT_EQ(first_new_number(65535, 1, 0), 65535);
}

// Time stands still and a sleep returns at once, so the expected output does not depend on when or
// how fast the test runs.
class StillClock final : public platform::Clock {
 public:
  uint32_t ticks() override { return 1000; }
  std::tm local_now() override { return std::tm{}; }
  void sleep_ms(int) override {}
};

// A remote ANSI caller on a fake line; the menu's actions are recorded.
class MenuTest : public door_testing::DoorFixture<StillClock> {
 protected:
  // The directory is made first and passed on as a parameter because the base class needs it
  // before dir_ exists. The base takes it before it is moved into dir_.
  MenuTest() : MenuTest(make_dir()) {}
  explicit MenuTest(std::string dir)
      : DoorFixture(platform::DosPaths({}, dir)), dir_(std::move(dir)) {
    door_.call.port = 1;
    door_.call.baud = 2400;
    door_.call.ansi = true;
    actions_.upload = [this](Caller&) { done_.push_back("upload"); };
    actions_.configure = [this](Caller&) { done_.push_back("configure"); };
    // Unlike the other two actions, pack ends the call, and so leaves the menu with the code for
    // Ending::PackedNoReply, which is 1.
    actions_.pack = [this](Caller& d) {
      done_.push_back("pack");
      end_call(d, Ending::PackedNoReply);
    };
  }
  ~MenuTest() override { std::filesystem::remove_all(dir_); }
  static std::string make_dir() { return platform::testing::make_temp_dir("menu."); }
  void with_defaults() { formats::set_defaults_marker(state_.door_user.record); }
  // Runs the menu on the caller's keys; the exit code it ended with.
  int run(std::string_view keys) {
    line_.arrive(keys);
    try {
      menus::main_menu(door_, {.user = state_.door_user, .progress = state_.progress}, actions_);
    } catch (const CallEnded& e) {
      return e.code;
    }
    // No ending tested here has the code -1, so a menu that merely returned would fail the
    // comparison.
    return -1;
  }
  // Output still queued is added after what has gone out, so a comparison sees all the text in
  // order whether or not the queue was emptied.
  std::string sent() { return line_.sent() + line_.queued(); }

  std::string dir_;
  menus::MenuActions actions_;
  std::vector<std::string> done_;
};

// The text stops inside the next item's bracket, just before its key letter. The items for P and
// U, each ending the same way, can then be put between this and kMenuQuit.
constexpr std::string_view kMenuHead =
    "\n\r\n\x1b[44m\x1b[36m\xB2\xB1\xB0\xB1\xB2 Dunvane v 1.40 \xB2\xB1\xB0\xB1\xB2"
    "\x1b[33m\x1b[40m\r\n\n      <\x1b[35mC\x1b[33m>onfigure Areas and Protocol\r\n      "
    "<\x1b[35m";
constexpr std::string_view kMenuQuit = "Q\x1b[33m>uit Dunvane\r\n\n      \x1b[37m";

TEST_F(MenuTest, WithoutSavedDefaultsThereIsNoPackAndQuitEndsWithZero) {
  EXPECT_EQ(run("PXq"), 0);
  // The two bells answer P, which is not on offer without saved defaults, and X, which is no item
  // at all. The lower-case q is taken as Q.
  EXPECT_EQ(sent(), std::string(kMenuHead) + std::string(kMenuQuit) + "\a\aQuit!\r\n\x1b[0;37;40m");
  EXPECT_TRUE(done_.empty());
}

TEST_F(MenuTest, UploadAndConfigureComeBackToTheMenuAndPackEndsIt) {
  with_defaults();
  EXPECT_EQ(run("ucp"), 1);
  const std::string menu = std::string(kMenuHead) +
                           "P\x1b[33m>ack Messages for Download\r\n      <\x1b[35m"
                           "U\x1b[33m>pload Your Response Mailbag\r\n\n      <\x1b[35m" +
                           std::string(kMenuQuit);
  // The menu is drawn afresh for each of the three keys, and each choice is echoed before its
  // action runs.
  EXPECT_EQ(sent(), menu + "Upload MailBag\r\n\n" + menu + "Configure\r\n\n" + menu +
                        "Pack Mail for Download\r\n\n");
  EXPECT_EQ(done_, (std::vector<std::string>{"upload", "configure", "pack"}));
}

// The same Q ends with 0 when no reply came in; reply_uploaded alone makes the difference here.
TEST_F(MenuTest, QuitAfterAReplyUploadEndsWithTwo) {
  actions_.upload = [this](Caller&) { state_.progress.reply_uploaded = true; };
  EXPECT_EQ(run("UQ"), 2);
}

TEST_F(MenuTest, ALocalCallShowsNoUploadItemButTheKeyStillWorks) {
  door_.call.port = kLocalPort;
  door_.call.baud = 0;
  with_defaults();
  // With no line behind it, this caller takes its keys from the console and shows its text there.
  // The fixture's own door_ would use the fake line, which must stay empty.
  LineFossil local{nullptr, console_};
  Caller d{local, console_, clock_, paths_};
  d.call = door_.call;
  console_.push_keys("UQ");
  int code = -1;
  try {
    menus::main_menu(d, {.user = state_.door_user, .progress = state_.progress}, actions_);
  } catch (const CallEnded& e) {
    code = e.code;
  }
  EXPECT_EQ(code, 0);
  EXPECT_EQ(done_, std::vector<std::string>{"upload"});
  bool saw_pack = false;
  EXPECT_EQ(line_.sent(), "");
  for (int r = 1; r <= 25; ++r) {
    EXPECT_EQ(console_.screen().row_text(r).find(">pload Your"), std::string::npos) << r;
    if (console_.screen().row_text(r).find(">ack Messages") != std::string::npos) saw_pack = true;
  }
  // Finding the pack item proves that the menu was on the screen, so the missing upload item is
  // not just the result of an empty one.
  EXPECT_TRUE(saw_pack);
}

TEST_F(MenuTest, StraightToPackSkipsTheMenuAndTheKey) {
  with_defaults();
  state_.progress.straight_to_pack = true;
  bool fast_pack = false;
  actions_.pack = [this, &fast_pack](Caller& d) {
    // The flag is read inside the action, since the menu must leave it set for the pack to see.
    fast_pack = state_.progress.straight_to_pack;  // what the download sees
    end_call(d, Ending::PackedNoReply);
  };
  EXPECT_EQ(run(""), 1);
  EXPECT_EQ(sent(), "\x1b[37mPack Mail for Download\r\n\n");
  EXPECT_TRUE(fast_pack);
}

// The counts and the default groups after the header scan, to the caller and the summary.
class AfterScanTest : public MenuTest {
 protected:
  // The sink shares its string with summary_, whose initializer has run before this body, so tests
  // can read what the summary wrote. The sink is made first because the summary is built on it.
  AfterScanTest() {
    state_.bundle.summary_file = std::make_unique<bundle::MemorySink>(summary_);
    state_.bundle.summary = std::make_unique<bundle::Summary>(*state_.bundle.summary_file);
    area(3, "TECH", 12, true);
    area(5, "A_VERY_LONG_AREA_TAG_X", 1, true);
    area(7, "CHAT", 0, true);  // nothing new: not counted
    area(8, "LAST", 2, false);
    state_.areas[9].new_count = 4;  // no tag: not an area of this board
  }
  void area(int a, const char* tag, uint16_t new_count, bool default_area) {
    auto& e = state_.areas[static_cast<size_t>(a)];
    e.name = tag;
    e.tag = tag;
    e.new_count = new_count;
    e.default_selection = default_area;
  }
  // Offers the default groups on the caller's keys; the exit code, or -1 when it returned.
  int offer(std::string_view keys) {
    line_.arrive(keys);
    try {
      offer_default_groups(door_, state_);
    } catch (const CallEnded& e) {
      return e.code;
    }
    return -1;
  }
  std::shared_ptr<std::string> summary_ = std::make_shared<std::string>();
};

TEST_F(AfterScanTest, GroupCountsPairTheEntriesAndEndAnOddLastOneInTheSummaryOnly) {
  // The sum of the tagged areas, 12 + 1 + 2. The function only asks whether it is zero; the
  // entries come from the areas themselves.
  state_.progress.available = 15;
  show_group_counts(door_, state_);
  // Areas 3 and 5 fill one line, and area 8 opens a second that stays open. The tag is padded to
  // 16 characters but never cut, so the long one runs over its column.
  EXPECT_EQ(sent(),
            "\r\nNumber of messages available (by group)\r\n\n\x1b[35m"
            " 12 in Group  3 TECH                   "
            "  1 in Group  5 A_VERY_LONG_AREA_TAG_X\r\n"
            "  2 in Group  8 LAST                   \x1b[33m");
  EXPECT_EQ(*summary_,
            "\r\n\r\nNumber of messages available (by group)\r\n\r\n"
            " 12 in Group  3 TECH                   "
            "  1 in Group  5 A_VERY_LONG_AREA_TAG_X\r\n"
            "  2 in Group  8 LAST                   \r\n");
}

TEST_F(AfterScanTest, NothingAvailableShowsNoCounts) {
  // The areas still hold new messages here, but available is 0, and that alone suppresses the
  // heading and the entries. The closing colour is sent either way.
  show_group_counts(door_, state_);
  EXPECT_EQ(sent(), "\x1b[33m");
  EXPECT_EQ(*summary_, "");
}

TEST_F(AfterScanTest, WithoutSavedDefaultsNothingIsOfferedAndNothingRead) {
  state_.progress.start_number = 50;
  EXPECT_EQ(offer("Y"), -1);
  EXPECT_EQ(sent(), "\x1b[33m");
  EXPECT_EQ(*summary_, "");
  EXPECT_FALSE(state_.progress.straight_to_pack);
  EXPECT_EQ(line_.waiting(), 1u);  // the key is left for the menu
}

TEST_F(AfterScanTest, DefaultGroupsQuestionByAnswer) {
  struct Case {
    const char* keys;
    bool no_logoff;
    const char* prompt_end;
    const char* answer;
    int code;
    bool accepted;
    bool logoff;
  };
  for (const Case& c : {
           // The x is refused with a bell and the question waits on for Y. In the later case with
           // NoLogOff set, L is still accepted as a key but then treated as Y, so no log-off
           // follows.
           Case{"xY", false, "[& Logoff?] (Y/N/L) ", "\aYES!\r\n\n", -1, true, false},
           Case{"N", false, "[& Logoff?] (Y/N/L) ", "No\r\n", -1, false, false},
           Case{"L", false, "[& Logoff?] (Y/N/L) ", "Bye!\r\n\n", -1, true, true},
           Case{"L", true, "(Y/N) ", "YES!\r\n\n", -1, true, false},  // no log-off to offer
           Case{"\x03", false, "[& Logoff?] (Y/N/L) ", "", 255, false, false},
       }) {
    SCOPED_TRACE(c.keys);
    // The line keeps its output from case to case, so only the text after this point belongs to
    // the current one.
    const size_t from = sent().size();
    summary_->clear();
    // The offer sets its flags but does not clear them, so without a fresh start an earlier yes
    // would show up in the case for N.
    state_.progress = CallProgress{};
    state_.progress.start_number = 50;  // a start changed after the header scan goes back
    state_.progress.first_start = 40;
    state_.settings.NoLogOff = c.no_logoff;
    with_defaults();
    // These codes pick entries 3 and 2 of the two text tables; as they differ, mixing up protocol
    // and packer would change the line.
    formats::set_protocol(state_.door_user.record, formats::Protocol::zmodem);
    formats::set_packer(state_.door_user.record, formats::Packer::pkzip);
    EXPECT_EQ(offer(c.keys), c.code);
    const std::string shown = sent().substr(from);
    EXPECT_TRUE(shown.starts_with(
        "\r\n\nDefault Protocol = Z-MODEM     Compression Selected = PKZIP\r\n\n"))
        << shown;
    EXPECT_NE(shown.find("Default Message Groups (highlighted = new messages)"), std::string::npos);
    // The default areas' new messages: 12 + 1 + 0, area 8 is not one of them.
    EXPECT_TRUE(
        shown.ends_with(std::string("\x1b[33m\r\n13 messages with Default Groups - Proceed? ") +
                        c.prompt_end + c.answer))
        << shown;
    EXPECT_TRUE(summary_->starts_with("\r\n\r\nDefault Message Groups\r\n\r\nTECH   "))
        << *summary_;
    EXPECT_EQ(state_.progress.straight_to_pack, c.accepted);
    EXPECT_EQ(state_.progress.defaults_accepted, c.accepted);
    EXPECT_EQ(state_.progress.logoff_after, c.logoff);
    // Y and L both put the start back to 40, where the header scan began. N leaves 50, and so does
    // Ctrl-C, which ends the call before any of the progress is changed.
    EXPECT_EQ(state_.progress.start_number, c.accepted ? 40 : 50);
  }
}

}  // namespace
}  // namespace maildoor
