#include "maildoor/main_flow.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "formats/door_user.h"
#include "maildoor/bbsdata/caller_records.h"
#include "maildoor/bundle/bundle_output.h"
#include "maildoor/bundle/summary.h"
#include "maildoor/console/endings.h"
#include "maildoor/console/input.h"
#include "maildoor/console/output.h"
#include "maildoor/door.h"
#include "maildoor/door_steps.h"
#include "maildoor/menus/new_uploads.h"
#include "platform/clock.h"

namespace maildoor {

namespace {

constexpr const char* kVersion = "1.40";

const char* flavour_name(Flavour f) {
  switch (f) {
    case Flavour::Kelvane:
      return "Kelvane";
    case Flavour::Morvane:
      return "Morvane";
    case Flavour::Dunvane:
      break;
  }
  return "Dunvane";
}

void colour(Door& door, int code) {
  if (door.call.ansi) send_colour(door, code);
}

bool has_saved_defaults(const Door& door) {
  return formats::has_saved_defaults(door.door_user.record);
}

// Creates one bundle file, or ends the door at once with that file's own message.
std::unique_ptr<bundle::ByteSink> create_or_end(Door& door, bundle::BundleFiles& files,
                                                bundle::BundleFile f) {
  auto sink = bundle::create_bundle_file(files, f, door.call.node_char);
  if (!sink) {
    end_with(door, bbsdata::Fatal{bundle::create_failure_exit_code(f),
                                  bundle::create_failure_text(f, door.call.node_char),
                                  !bundle::create_failure_is_local(f)});
  }
  return std::move(*sink);
}

// Reads keys until Y or N, answering every other key with the bell.
uint8_t yes_or_no(Door& door) {
  for (;;) {
    uint8_t key = get_key(door);
    if (key == 'Y' || key == 'N') return key;
    send_text(door, "\a");
  }
}

[[noreturn]] void decline(Door& door) {
  if (door.call.ansi) send_text(door, "\x1b[0;37;40m");
  end_call(door, Ending::Declined);
}

void welcome_question(Door& door) {
  send_text(door, cformat("Do you want to use the %s (Y/N) ? ", flavour_name(door.call.flavour)));
}

// The introduction for a caller new to the door, or the fast access for everyone else.
void welcome_decision(Door& door) {
  const CallInfo& call = door.call;
  FlowValues& flow = door.flow;
  const bool new_to_door =
      door.user_record_number != 0 && !call.caller_is_sysop && !has_saved_defaults(door);
  if (new_to_door) {
    colour(door, 33);
    send_text(door, cformat("%s (%s) allows you to download\r\n", flavour_name(call.flavour),
                            call.tag()));
    for (std::string_view line : {
             "messages and then read them later at your convenience!\r\n\n",
             "You may use \"OMV\" Offline Reader/Editor to read and\r\n",
             "reply, and then return messages using this program\r\n",
             "on your next call.  The filename is OMV??SDS.ZIP\r\n",
             "('?\?' is replaced by current OMV release version #)\r\n",
             "Other versions are available - contact your SysOp!\r\n",
             "\n",
         }) {
      send_text(door, line);
    }
    welcome_question(door);
    uint8_t answer = yes_or_no(door);
    send_text(door, cformat("%c", answer));
    if (answer == 'N') decline(door);
    send_text(door, "\r\n\nYou can read 'public' messages for the public groups and any\r\n");
    send_text(door, "private groups to which you belong, plus all your private mail.\r\n\n");
    uint16_t mark = door.base->statistics().mark_number;
    if (flow.start_number < mark) flow.start_number = mark;
    return;
  }
  if (door.user_record_number != 0 && call.has_arguments) {
    welcome_question(door);
    uint8_t answer = yes_or_no(door);
    send_text(door, cformat("%c\r\n", answer));
    if (answer == 'N') decline(door);
    return;
  }
  send_text(door, cformat("%s Fast Access...\r\n\n", call.tag()));
}

// Holds the bundle's files and the message base until the clean-up closes them.
void register_closers(Door& door) {
  door.close_files.push_back([&door] {
    if (door.summary) door.summary->close();
    for (auto* sink : {&door.bundle_messages, &door.bundle_index, &door.summary_file}) {
      if (*sink) (*sink)->close();
    }
    if (door.base) {
      door.base->close_headers();
      door.base->close_text();
    }
  });
}

void list_new_uploads(Door& door) {
  menus::NewUploadsInput in;
  in.security_level = door.call.security_level;
  in.last_call_date = door.last_call_date;
  in.show_files = door.settings.SHOWFILES;
  in.new_only = door.settings.NewOnly;
  in.ansi = door.call.ansi;
  in.ra_system = door.call.ra_system;
  in.system_dir = door.bbs.system_dir();
  menus::NewUploadsOutput out{
      [&door](std::string_view t) { send_text(door, t); },
      [&door](std::string_view t) { door.summary->write(t); },
      [&door](std::string_view t) { local_print(door, t); },
  };
  menus::list_new_uploads(in, door.paths, out);
}

// The title bar's shading, of the code page 437 block characters.
struct MenuTitle {
  const char* left;
  const char* right;
};

MenuTitle menu_title(Flavour f) {
  switch (f) {
    case Flavour::Kelvane:
      return {"\xB2\xB1\xB0\xB1\xB2\xB1\xB0\xB1\xB2\xB1",
              "\xB1\xB2\xB1\xB0\xB1\xB2\xB1\xB0\xB1\xB2"};
    case Flavour::Morvane:
      return {"\xB2\xB1\xB0\xB1\xB2\xB1", "\xB1\xB2\xB1\xB0\xB1\xB2"};
    case Flavour::Dunvane:
      break;
  }
  return {"\xB2\xB1\xB0\xB1\xB2", "\xB2\xB1\xB0\xB1\xB2"};
}

void show_menu(Door& door) {
  const CallInfo& call = door.call;
  const bool defaults = has_saved_defaults(door);
  send_text(door, "\n\r");
  send_text(door, "\n");
  colour(door, 44);
  colour(door, 36);
  MenuTitle title = menu_title(call.flavour);
  send_text(door, cformat("%s %s v %-4.4s %s", title.left, flavour_name(call.flavour), kVersion,
                          title.right));
  colour(door, 33);
  colour(door, 40);
  send_text(door, "\r\n");
  send_text(door, "\n      <");
  colour(door, 35);
  send_text(door, "C");
  colour(door, 33);
  send_text(door, ">onfigure Areas and Protocol\r\n      <");
  colour(door, 35);
  if (defaults) {
    send_text(door, "P");
    colour(door, 33);
    send_text(door, ">ack Messages for Download\r\n      <");
    colour(door, 35);
    if (!call.local()) {
      send_text(door, "U");
      colour(door, 33);
      send_text(door, ">pload Your Response Mailbag\r\n");
      send_text(door, "\n      <");
      colour(door, 35);
    }
  }
  send_text(door, "Q");
  colour(door, 33);
  send_text(door, cformat(">uit %s\r\n", flavour_name(call.flavour)));
  send_text(door, "\n      ");
}

}  // namespace

void main_menu(Door& door, const MenuActions& actions) {
  for (;;) {
    if (!door.flow.straight_to_pack) show_menu(door);
    colour(door, 37);
    uint8_t key = 0;
    for (;;) {
      key = door.flow.straight_to_pack ? 'P' : get_key(door);
      if (key == 'Q') {
        send_text(door, "Quit!\r\n");
        if (door.call.ansi) send_text(door, "\x1b[0;37;40m");
        end_call(door, door.flow.reply_uploaded ? Ending::QuitAfterReply : Ending::Declined);
      }
      if (key == 'U' || key == 'C' || (key == 'P' && has_saved_defaults(door))) break;
      send_text(door, "\a");
    }
    send_text(door, cformat("%c", key));
    switch (key) {
      case 'U':
        send_text(door, "pload MailBag\r\n");
        send_text(door, "\n");
        actions.upload(door);
        break;
      case 'C':
        send_text(door, "onfigure\r\n");
        send_text(door, "\n");
        actions.configure(door);
        break;
      default:
        send_text(door, "ack Mail for Download\r\n");
        send_text(door, "\n");
        door.flow.straight_to_pack = false;  // a pack that returns comes back to the menu
        actions.pack(door);
        break;
    }
  }
}

uint16_t first_new_number(uint16_t last_read, uint16_t low_number, uint16_t new_user_mark) {
  uint32_t start = static_cast<uint32_t>(last_read) + 1;
  if (start < low_number) start = low_number;
  if (new_user_mark != 0 && new_user_mark < start) start = new_user_mark;
  // A last_read of 65535 has no next number; the count stays at the top of the range.
  return static_cast<uint16_t>(std::min<uint32_t>(start, 65535));
}

unsigned message_rate(uint32_t baud) {
  switch (baud) {
    case 38400:
      return 480;
    case 19200:
      return 240;
    case 9600:
      return 120;
    case 4800:
      return 60;
    case 2400:
      return 30;
    case 1200:
      return 15;
    case 300:
      return 5;
    case 0:
      return 60;
    default:
      return 5;
  }
}

uint16_t pack_allowance(uint16_t user_record_number, uint32_t baud, long minutes_left,
                        int16_t limit) {
  const auto cap = static_cast<uint16_t>(limit);  // the limit is compared as unsigned
  if (user_record_number == 0) return cap;
  long long product = static_cast<long long>(message_rate(baud)) * minutes_left;
  if (product < 0 || product > cap) return cap;
  return static_cast<uint16_t>(product);
}

void run_main_flow(Door& door) {
  CallInfo& call = door.call;
  FlowValues& flow = door.flow;
  register_closers(door);

  if (auto opened = door.base->open_text_files(); !opened) end_with(door, as_fatal(opened.error()));
  if (status_bar_active(door)) draw_status_bar(door);

  const ::bundle::BaseStatistics& stats = door.base->statistics();
  flow.start_number = first_new_number(door.last_read, stats.low_number, stats.new_user_mark);

  bundle::DiskBundleFiles files(door.paths, door.setup.SysOpOut);
  colour(door, 36);
  door.bundle_messages = create_or_end(door, files, bundle::BundleFile::messages);
  door.bundle_index = create_or_end(door, files, bundle::BundleFile::index);
  // Every caller gets a colour command here: the reset when the caller takes no ANSI.
  send_colour(door, call.ansi ? 36 : 0);

  send_text(door, cformat("\r\n>> %s %s << - Welcome, %s!", flavour_name(call.flavour), kVersion,
                          call.caller_first.c_str()));
  if (door.door_user.record.point != 0 && door.settings.Point == 0)
    send_text(door, cformat("  You are Point %d", door.door_user.record.point));
  send_text(door, "\r\n\n");
  send_text(door,
            cformat("Low Message = %u; High Message = %u\r\nNew Messages for you Start at %u\r\n",
                    stats.low_number, stats.high_number, flow.start_number));

  welcome_decision(door);
  bbsdata::show_timestamp(door.clock.local_now(), call.ansi, door.out);

  colour(door, 31);
  door.summary_file = create_or_end(door, files, bundle::BundleFile::summary);
  door.summary = std::make_unique<bundle::Summary>(*door.summary_file);
  if (auto bulletin = bundle::read_bulletin(files, call.ra_system, door.bbs.system_dir()))
    door.summary->copy_bulletin(*bulletin);
  list_new_uploads(door);
  flow.first_start = flow.start_number;

  // The header scan and what follows it are not built yet.
  local_print(door, "\r\nThe header scan is not available in this build; the door stops here.\r\n");
  end_call(door, Ending::NotYetAvailable);
}

}  // namespace maildoor
