#include "maildoor/main_flow.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "formats/door_user.h"
#include "maildoor/console/endings.h"
#include "maildoor/console/fossil.h"
#include "maildoor/door.h"
#include "platform/clock.h"
#include "platform/dosfiles.h"
#include "platform/fake_console.h"
#include "platform/fake_line.h"

namespace maildoor {
namespace {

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
           Case{1, 14400, 10, 995, 50},     // an unlisted speed counts 5 a minute
           Case{1, 38400, 137, 995, 995},   // 65760 would wrap to 224 in 16 bits
           Case{1, 38400, 137, -1, 65535},  // the limit is compared as unsigned
           Case{1, 2400, -3, 995, 995},     // a negative product gives the limit
           Case{0, 2400, 1, 995, 995},      // the SysOp's record always gets the limit
       }) {
    EXPECT_EQ(pack_allowance(c.record, c.baud, c.minutes, c.limit), c.allowance)
        << c.baud << " " << c.minutes;
  }
}

TEST(MainFlowValues, FirstNewNumber) {
  EXPECT_EQ(first_new_number(10, 1, 0), 11);
  EXPECT_EQ(first_new_number(0, 50, 0), 50);      // never below the first message
  EXPECT_EQ(first_new_number(0, 1, 800), 1);      // the mark only ever lowers it
  EXPECT_EQ(first_new_number(900, 1, 800), 800);  // a caller new to the door starts at the mark
  EXPECT_EQ(first_new_number(65535, 1, 0), 65535);
}

class StillClock final : public platform::Clock {
 public:
  uint32_t ticks() override { return 1000; }
  std::tm local_now() override { return std::tm{}; }
  void sleep_ms(int) override {}
};

// A remote ANSI caller on a fake line; the menu's actions are recorded.
class MenuTest : public ::testing::Test {
 protected:
  MenuTest() : dir_(make_dir()), paths_({}, dir_) {
    door_.call.port = 1;
    door_.call.baud = 2400;
    door_.call.ansi = true;
    actions_.upload = [this](Door&) { done_.push_back("upload"); };
    actions_.configure = [this](Door&) { done_.push_back("configure"); };
    actions_.pack = [this](Door& d) {
      done_.push_back("pack");
      end_call(d, Ending::PackedNoReply);
    };
  }
  ~MenuTest() override { std::filesystem::remove_all(dir_); }
  static std::string make_dir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "menu.XXXXXX").string();
    return ::mkdtemp(tmpl.data());
  }
  void with_defaults() { formats::set_defaults_marker(door_.door_user.record); }
  // Runs the menu on the caller's keys; the exit code it ended with.
  int run(std::string_view keys) {
    line_.arrive(keys);
    try {
      main_menu(door_, actions_);
    } catch (const CallEnded& e) {
      return e.code;
    }
    return -1;
  }
  std::string sent() { return line_.sent() + line_.queued(); }

  std::string dir_;
  platform::DosPaths paths_;
  platform::FakeLine line_;
  platform::FakeConsole console_{25};
  StillClock clock_;
  LineFossil fossil_{&line_, console_};
  Door door_{fossil_, console_, clock_, paths_};
  MenuActions actions_;
  std::vector<std::string> done_;
};

constexpr std::string_view kMenuHead =
    "\n\r\n\x1b[44m\x1b[36m\xB2\xB1\xB0\xB1\xB2 Dunvane v 1.40 \xB2\xB1\xB0\xB1\xB2"
    "\x1b[33m\x1b[40m\r\n\n      <\x1b[35mC\x1b[33m>onfigure Areas and Protocol\r\n      "
    "<\x1b[35m";
constexpr std::string_view kMenuQuit = "Q\x1b[33m>uit Dunvane\r\n\n      \x1b[37m";

TEST_F(MenuTest, WithoutSavedDefaultsThereIsNoPackAndQuitEndsWithZero) {
  EXPECT_EQ(run("PXq"), 0);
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
  EXPECT_EQ(sent(), menu + "Upload MailBag\r\n\n" + menu + "Configure\r\n\n" + menu +
                        "Pack Mail for Download\r\n\n");
  EXPECT_EQ(done_, (std::vector<std::string>{"upload", "configure", "pack"}));
}

TEST_F(MenuTest, QuitAfterAReplyUploadEndsWithTwo) {
  actions_.upload = [](Door& d) { d.flow.reply_uploaded = true; };
  EXPECT_EQ(run("UQ"), 2);
}

TEST_F(MenuTest, ALocalCallShowsNoUploadItemButTheKeyStillWorks) {
  door_.call.port = LOCAL_PORT;
  door_.call.baud = 0;
  with_defaults();
  LineFossil local{nullptr, console_};
  Door d{local, console_, clock_, paths_};
  d.call = door_.call;
  d.door_user = door_.door_user;
  console_.push_keys("UQ");
  int code = -1;
  try {
    main_menu(d, actions_);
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
  EXPECT_TRUE(saw_pack);
}

TEST_F(MenuTest, StraightToPackSkipsTheMenuAndTheKey) {
  with_defaults();
  door_.flow.straight_to_pack = true;
  EXPECT_EQ(run(""), 1);
  EXPECT_EQ(sent(), "\x1b[37mPack Mail for Download\r\n\n");
}

}  // namespace
}  // namespace maildoor
