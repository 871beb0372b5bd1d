#include "maildoor/main_flow.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "formats/door_user.h"
#include "maildoor/bbsdata/caller_records.h"
#include "maildoor/bundle/bundle_output.h"
#include "maildoor/bundle/summary.h"
#include "maildoor/call/door.h"
#include "maildoor/call/end_call.h"
#include "maildoor/call/input.h"
#include "maildoor/call/output.h"
#include "maildoor/call/question.h"
#include "maildoor/door_steps.h"
#include "maildoor/files/new_uploads.h"
#include "maildoor/menus/area_selection.h"
#include "maildoor/menus/config_menu.h"
#include "maildoor/menus/main_menu.h"
#include "maildoor/menus/menu_context.h"
#include "maildoor/pack.h"
#include "maildoor/real_transfer.h"
#include "platform/clock.h"

namespace maildoor {

namespace {

// The default-groups lines by the record's protocol and packer codes (0 shows nothing).
constexpr std::array<const char*, 4> kProtocolLine = {"", "\nDefault Protocol = X-MODEM",
                                                      "\nDefault Protocol = Y-MODEM",
                                                      "\nDefault Protocol = Z-MODEM"};
constexpr std::array<const char*, 4> kPackerLine = {"", "     Compression Selected = PKARC",
                                                    "     Compression Selected = PKZIP",
                                                    "     Compression Selected = LHARC"};

// The packing and download of this build, and the reply upload: the one place to choose them.
std::unique_ptr<PackTransfer> make_transfer(const TransferParts& parts) {
  return std::make_unique<RealTransfer>(parts);
}

bundle::WriterCall writer_call(const Door& door) {
  bundle::WriterCall w;
  w.caller_name = door.call.caller_name;
  w.caller_is_sysop = door.call.caller_is_sysop;
  w.ansi = door.call.ansi;
  w.flavour = door.call.flavour;
  w.sysop_record = door.sysop_record;
  w.show_pids = door.settings.ShowPids;
  w.netmail_board = door.settings.netmail_board;
  w.bbs_zone = door.bbs.bbs_zone;
  return w;
}

// What a QWK packet says of the board, the door and the caller. The older configurations carry
// no name or place of the board: the BBSID and a plain text stand in.
bundle::QwkPacketCall qwk_call(Door& door) {
  bundle::QwkPacketCall q;
  q.caller_name = door.call.caller_name;
  q.ansi = door.call.ansi;
  const bool ra250 = door.bbs.generation == bbsdata::Generation::ra250;
  q.bbs_name = ra250 && !door.bbs.ra250.system_name.empty() ? door.bbs.ra250.system_name
                                                            : door.settings.qwk_bbsid;
  q.place = ra250 && !door.bbs.ra250.location.empty() ? door.bbs.ra250.location : "Unknown";
  q.phone = "Unknown";
  q.sysop = door.call.sysop_name;
  q.bbsid = door.settings.qwk_bbsid;
  q.door_name = flavour_row(door.call.flavour).name;
  q.door_version = std::string(kDoorVersion);
  switch (door.call.flavour) {
    case Flavour::Kelvane:
      q.system = "SuperBBS";
      break;
    case Flavour::Morvane:
      q.system = "RemoteAccess";
      break;
    case Flavour::Dunvane:
      q.system = "QuickBBS";
      break;
  }
  q.control_name = door.call.tag();
  q.now = [&door] { return door.clock.local_now(); };
  return q;
}

bool has_saved_defaults(const Door& door) {
  return formats::has_saved_defaults(door.door_user.record);
}

// Creates one bundle file, or ends the door at once with that file's own message.
std::unique_ptr<bundle::ByteSink> create_or_end(Door& door, bundle::BundleFiles& files,
                                                bundle::BundleFile f) {
  auto sink = bundle::create_bundle_file(files, f, door.call.node_char);
  if (!sink) {
    end_with(door, bbsdata::Fatal{bundle::create_failure_ending(f),
                                  bundle::create_failure_text(f, door.call.node_char),
                                  !bundle::create_failure_is_local(f)});
  }
  return std::move(*sink);
}

uint8_t yes_or_no(Door& door) { return ask_key(door, {.keys = "YN"}); }

[[noreturn]] void decline(Door& door) {
  if (door.call.ansi) send_text(door, "\x1b[0;37;40m");
  end_call(door, Ending::Declined);
}

void welcome_question(Door& door) {
  send_text(door,
            cformat("Do you want to use the %s (Y/N) ? ", flavour_row(door.call.flavour).name));
}

// The introduction for a caller new to the door, or the fast access for everyone else.
void welcome_decision(Door& door) {
  const CallFacts& call = door.call;
  CallProgress& flow = door.progress;
  const bool new_to_door = !door.sysop_record && !call.caller_is_sysop && !has_saved_defaults(door);
  if (new_to_door) {
    colour(door, 33);
    send_text(door, cformat("%s (%s) allows you to download\r\n", flavour_row(call.flavour).name,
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
  if (!door.sysop_record && call.has_arguments) {
    welcome_question(door);
    uint8_t answer = yes_or_no(door);
    send_text(door, cformat("%c\r\n", answer));
    if (answer == 'N') decline(door);
    return;
  }
  send_text(door, cformat("%s Fast Access...\r\n\n", call.tag()));
}

void list_new_uploads(Door& door) {
  files::NewUploadsInput in;
  in.security_level = door.call.security_level;
  in.last_call_date = door.last_call_date;
  in.show_files = door.settings.SHOWFILES;
  in.new_only = door.settings.NewOnly;
  in.ansi = door.call.ansi;
  in.ra_system = door.call.ra_system;
  in.system_dir = door.bbs.system_dir();
  files::list_new_uploads(in, door.paths, door.out,
                          [&door](std::string_view t) { door.bundle.summary->write(t); });
}

}  // namespace

uint16_t first_new_number(uint16_t last_read, uint16_t low_number, uint16_t new_user_mark) {
  uint32_t start = static_cast<uint32_t>(last_read) + 1;
  if (start < low_number) start = low_number;
  if (new_user_mark != 0 && new_user_mark < start) start = new_user_mark;
  // A last_read of 65535 has no next number; the count stays at the top of the range.
  return static_cast<uint16_t>(std::min<uint32_t>(start, 65535));
}

void show_group_counts(Door& door) {
  if (door.progress.available != 0) {
    bundle::Summary& summary = *door.bundle.summary;
    summary.group_counts_heading();
    send_text(door, "\r\nNumber of messages available (by group)");
    send_text(door, "\r\n");
    send_text(door, "\n");
    colour(door, 35);
    unsigned listed = 0;
    for (size_t a = 0; a < door.areas.size(); ++a) {
      const bbsdata::AreaEntry& e = door.areas[a];
      if (e.tag.empty() || e.new_count == 0) continue;
      const bundle::GroupCount entry{e.new_count, static_cast<int>(a), e.tag};
      summary.group_count_entry(entry, ++listed);
      send_text(door, cformat("%3d in Group %2d %-16s", static_cast<int>(e.new_count),
                              static_cast<int>(a), e.tag.c_str()));
      // The caller's line stays open after an odd last entry; the summary's is ended below.
      send_text(door, listed % 2 == 0 ? "\r\n" : "       ");
    }
    summary.group_counts_end(listed);
  }
  colour(door, 33);
}

void offer_default_groups(Door& door) {
  CallProgress& flow = door.progress;
  const bool defaults = has_saved_defaults(door);
  if (defaults) {
    send_text(door, "\r\n");
    send_text(door, kProtocolLine[static_cast<size_t>(formats::protocol(door.door_user.record))]);
    send_text(door, kPackerLine[static_cast<size_t>(formats::packer(door.door_user.record))]);
    door.bundle.summary->default_groups_heading();
    send_text(door, "\r\n");
    send_text(door, "\n");
    menus::list_default_groups(door, door.areas, door.bundle.summary.get());
  }
  colour(door, 33);
  if (!defaults) return;

  long waiting = 0;
  for (const bbsdata::AreaEntry& e : door.areas) {
    if (e.default_selection) waiting += e.new_count;
  }
  const bool no_logoff = door.settings.NoLogOff;
  send_text(door, cformat("\r\n%ld messages with Default Groups - Proceed? %s(Y/N%s) ", waiting,
                          no_logoff ? "" : "[& Logoff?] ", no_logoff ? "" : "/L"));
  uint8_t key = ask_key(door, {.keys = "NYL", .ctrl_c_ends = true});
  if (key == 'L' && no_logoff) key = 'Y';
  if (key == 'N') {
    send_text(door, "No\r");
  } else {
    if (key == 'Y') {
      send_text(door, "YES!\r\n");
    } else {
      send_text(door, "Bye!\r\n");
      flow.logoff_after = true;
    }
    flow.defaults_accepted = true;
    flow.straight_to_pack = true;
    flow.start_number = flow.first_start;
  }
  send_text(door, "\n");
}

namespace {

// The welcome line with the caller's point, and the base's numbers.
void welcome(Door& door, const maildoor::bundle::BaseStatistics& stats) {
  const CallFacts& call = door.call;
  send_text(door, cformat("\r\n>> %s %s << - Welcome, %s!", flavour_row(call.flavour).name,
                          kDoorVersion.data(), call.caller_first.c_str()));
  // A caller new to the door holds point -1 until the first save.
  if (door.door_user.record.point > 0 && door.settings.Point.value_or(0) == 0)
    send_text(door, cformat("  You are Point %d", door.door_user.record.point));
  send_text(door, "\r\n\n");
  send_text(door,
            cformat("Low Message = %u; High Message = %u\r\nNew Messages for you Start at %u\r\n",
                    stats.low_number, stats.high_number, door.progress.start_number));
}

// The summary file with the SysOp's bulletin, then the new uploads.
void start_summary(Door& door, bundle::BundleFiles& files) {
  colour(door, 31);
  door.bundle.summary_file = create_or_end(door, files, bundle::BundleFile::summary);
  door.bundle.summary = std::make_unique<bundle::Summary>(*door.bundle.summary_file);
  if (auto bulletin = bundle::read_bulletin(files, door.call.ra_system, door.bbs.system_dir()))
    door.bundle.summary->copy_bulletin(*bulletin);
  list_new_uploads(door);
}

// The header scan and the area check: what is new, and how much of it the caller may pack.
void scan_for_new_mail(Door& door) {
  CallProgress& flow = door.progress;
  flow.first_start = flow.start_number;
  const bundle::ScanCaller caller =
      scan_caller(door, door.sysop_record, door.caller_flags, door.door_user.record.options);
  const bundle::HeaderScanResult scanned = bundle::header_scan(
      *door.base, door.areas, caller, flow.start_number, *door.bundle.summary, door.out);
  flow.total_new = scanned.total_new;
  flow.resume_position = scanned.resume_position;
  flow.available = bundle::area_check(door.areas, caller, door.door_user.record, door.out);
}

// The main menu with the configuration, the reply upload and the pack, until the call ends.
[[noreturn]] void offer_menu(Door& door, bundle::BundleFiles& files) {
  CallProgress& flow = door.progress;
  bbsdata::DoorUserFile user_file(door.bbs_access, door.bbs);
  menus::MenuCallState remembered;
  menus::MenuContext menu_context{.user = door.door_user,
                                  .user_file = user_file,
                                  .areas = door.areas,
                                  .setup = door.settings,
                                  .sysop_record = door.sysop_record,
                                  .defaults_accepted = flow.defaults_accepted,
                                  .allowance = flow.allowance,
                                  .remembered = remembered};
  std::unique_ptr<PackTransfer> transfer = make_transfer({.settings = door.settings,
                                                          .door_user = door.door_user,
                                                          .door_user_file = user_file,
                                                          .sysop_record = door.sysop_record});
  bundle::BundleWriter writer(writer_call(door), *door.bundle.messages, *door.bundle.index,
                              *door.bundle.summary,
                              [&door](std::string_view t) { send_text(door, t); });
  menus::MenuActions actions;
  actions.upload = [&transfer](Door& d) { transfer->upload_reply(d, d.progress); };
  actions.configure = [&menu_context](Door& d) {
    menus::configuration_menu(d, menu_context);
    // A caller saved for the first time has just been given a point number; the status bar
    // and the bundle's user file show the record's.
    d.shown_point = d.door_user.record.point;
  };
  actions.pack = [&](Door& d) {
    // The caller's switch Q as it stands now: the configuration menu may have changed it.
    std::optional<bundle::QwkWriter> qwk;
    if (bbsdata::qwk_offered(d.settings) && (d.door_user.record.options & formats::kOptionQwk) != 0)
      qwk.emplace(qwk_call(d), d.areas, files, *d.bundle.summary,
                  [&d](std::string_view t) { send_text(d, t); });
    PackContext parts{.base = *d.base,
                      .areas = d.areas,
                      .writer = qwk ? static_cast<bundle::PacketWriter&>(*qwk) : writer,
                      .files = files,
                      .settings = d.settings,
                      .bbs_access = d.bbs_access,
                      .system = d.bbs,
                      .door_user = d.door_user,
                      .door_user_file = user_file,
                      .user_record_number = d.user_record_number,
                      .sysop_record = d.sysop_record,
                      .last_read = d.last_read,
                      .point = d.shown_point,
                      .transfer = *transfer,
                      .qwk = qwk ? &*qwk : nullptr};
    pack(d, d.progress, parts);
  };
  menus::main_menu(door, {.user = door.door_user, .progress = door.progress}, actions);
}

}  // namespace

void run_main_flow(Door& door) {
  CallFacts& call = door.call;
  CallProgress& flow = door.progress;

  if (auto opened = door.base->open_text_files(); !opened) end_with(door, as_fatal(opened.error()));
  draw_status_bar(door);

  const maildoor::bundle::BaseStatistics& stats = door.base->statistics();
  flow.start_number = first_new_number(door.last_read, stats.low_number, stats.new_user_mark);

  bundle::DiskBundleFiles files(door.paths, door.settings.SysOpOut);
  colour(door, 36);
  door.bundle.messages = create_or_end(door, files, bundle::BundleFile::messages);
  door.bundle.index = create_or_end(door, files, bundle::BundleFile::index);
  // Every caller gets a colour command here: the reset when the caller takes no ANSI.
  send_colour(door, call.ansi ? 36 : 0);
  welcome(door, stats);

  welcome_decision(door);
  bbsdata::show_timestamp(door.clock.local_now(), call.ansi, door.out);
  start_summary(door, files);
  scan_for_new_mail(door);

  show_group_counts(door);
  offer_default_groups(door);
  flow.allowance =
      menus::allowance_for(door.sysop_record, call.baud, call.minutes_left, door.settings.Limit)
          .allowance;
  offer_menu(door, files);
}

}  // namespace maildoor
