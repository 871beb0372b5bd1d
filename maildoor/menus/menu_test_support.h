// A call for the menu tests: a remote caller on a fake line, the door user file on disk with the
// caller's record in it, and the area table and main-flow values the menus change.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "formats/door_user.h"
#include "maildoor/call/caller.h"
#include "maildoor/call/end_call.h"
#include "maildoor/call/fossil.h"
#include "maildoor/menus/menu_context.h"
#include "maildoor/testing/door_fixture.h"
#include "platform/clock.h"
#include "platform/files/dos_paths.h"
#include "platform/testing/fake_console.h"
#include "platform/testing/fake_line.h"
#include "platform/testing/file_bytes.h"
#include "platform/testing/temp_dir.h"

namespace maildoor::menus::testing {

// The clock's ticks move only while the door waits, so a caller who stops typing times out.
class MenuCall : public door_testing::DoorFixture<> {
 protected:
  static constexpr size_t kRec = formats::kDoorUserSize;

  MenuCall() : MenuCall(make_dir()) {}
  explicit MenuCall(std::string root)
      : DoorFixture(platform::DosPaths({{'C', root}}, root)), root_(std::move(root)) {
    door_.call.caller_name = "Joe Caller";
    door_.call.port = 1;
    door_.call.baud = 2400;
    door_.call.minutes_left = "30";
    call_.paths = &paths_;
    user_.record = formats::new_door_user("JOE CALLER");
    user_.record.point = 1;
    store_record();
    user_.record_offset = kRec;
    user_.record_count = 3;
  }
  ~MenuCall() override { std::filesystem::remove_all(root_); }

  static std::string make_dir() { return platform::testing::make_temp_dir("menus."); }

  // The door user file: the two sentinels around the caller's record as it is in memory.
  void store_record() {
    std::string data;
    auto add = [&](const auto& bytes) {
      for (std::byte b : bytes) data.push_back(static_cast<char>(b));
    };
    add(formats::door_user_sentinel(std::byte{0}));
    add(formats::encode(user_.record));
    add(formats::door_user_sentinel(std::byte{0xFF}));
    std::ofstream(root_ + "/DVN_CONF.SYS", std::ios::binary) << data;
  }
  std::string file(const std::string& name) const {
    return platform::testing::slurp(root_ + "/" + name);
  }
  // The caller's record as the door user file holds it now.
  formats::DoorUserRecord saved() const {
    std::string data = file("DVN_CONF.SYS");
    EXPECT_EQ(data.size(), 3 * kRec);
    auto bytes = std::as_bytes(std::span(data.data(), data.size()));
    return *formats::decode_door_user(bytes.subspan(kRec, kRec));
  }

  void area(int i, std::string name, std::string tag, uint16_t new_count, bool open = true,
            bool selected = false) {
    auto& a = areas_[static_cast<size_t>(i)];
    a.name = std::move(name);
    a.tag = std::move(tag);
    a.new_count = new_count;
    a.open_areas = open;
    a.default_selection = selected;
  }
  void give_saved_defaults() { formats::set_defaults_marker(user_.record); }
  void open_log() { door_.log.open(root_ + "/SYSTEM.LOG"); }

  MenuContext& ctx() {
    ctx_ = std::make_unique<MenuContext>(MenuContext{.user = user_,
                                                     .user_file = file_,
                                                     .areas = areas_,
                                                     .setup = setup_,
                                                     .sysop_record = sysop_record_,
                                                     .defaults_accepted = defaults_accepted_,
                                                     .allowance = allowance_,
                                                     .remembered = remembered_});
    return *ctx_;
  }
  // The caller types `keys`, then `f` runs; the exit code the call ended with, or -1 when `f`
  // returned. A caller who runs out of keys times out (69).
  template <class F>
  int run(std::string_view keys, F f) {
    line_.arrive(keys);
    try {
      f();
    } catch (const CallEnded& e) {
      return e.code;
    }
    return -1;
  }
  // "\e[33m" becomes "[33]"; every other byte stays.
  static std::string bracket_colours(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
      if (s[i] == '\x1b' && i + 1 < s.size() && s[i + 1] == '[') {
        size_t j = i + 2;
        while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
        if (j > i + 2 && j < s.size() && s[j] == 'm') {
          out += '[' + s.substr(i + 2, j - i - 2) + ']';
          i = j;
          continue;
        }
      }
      out += s[i];
    }
    return out;
  }
  // Everything the caller received since the last call of take(), the colour commands written
  // as [n].
  std::string take() {
    std::string all = line_.sent() + line_.queued();
    std::string fresh = all.substr(seen_);
    seen_ = all.size();
    return bracket_colours(fresh);
  }

  std::string root_;

  bbsdata::BbsAccess call_;
  bbsdata::BbsSystem sys_;
  bbsdata::DoorUserFile file_{call_, sys_};
  bbsdata::DoorUser user_;
  bbsdata::AreaTable areas_{};
  bbsdata::SetupSettings setup_;
  bool sysop_record_ = false;
  bool defaults_accepted_ = false;
  uint16_t allowance_ = 0;
  MenuCallState remembered_;

 private:
  std::unique_ptr<MenuContext> ctx_;
  size_t seen_ = 0;
};

}  // namespace maildoor::menus::testing
