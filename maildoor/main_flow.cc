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
#include "maildoor/call/call_state.h"
#include "maildoor/call/caller.h"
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

// The introduction for a caller new to the door: its first line (the flavour's name and tag
// filled in, colours marked), the rest, and what follows a yes.
constexpr std::string_view kIntroductionFirst = "[33]%s (%s) allows you to download\r\n";
constexpr std::string_view kIntroduction[] = {
    "messages and then read them later at your convenience!\r\n\n",
    "You may use \"OMV\" Offline Reader/Editor to read and\r\n",
    "reply, and then return messages using this program\r\n",
    "on your next call.  The filename is OMV??SDS.ZIP\r\n",
    "('?\?' is replaced by current OMV release version #)\r\n",
    "Other versions are available - contact your SysOp!\r\n",
    "\n",
};
constexpr std::string_view kWhatYouCanRead[] = {
    "\r\n\nYou can read 'public' messages for the public groups and any\r\n",
    "private groups to which you belong, plus all your private mail.\r\n\n",
};

// The group lists' own texts, colours marked.
constexpr std::string_view kGroupCountsHeading =
    "\r\nNumber of messages available (by group)\r\n\n[35]";
constexpr std::string_view kGroupListsEnd = "[33]";

// The packing and download of this build, and the reply upload: the one place to choose them.
std::unique_ptr<PackTransfer> make_transfer(const TransferParts& parts) {
  return std::make_unique<RealTransfer>(parts);
}

bundle::WriterCall writer_call(const Caller& caller, const CallState& state) {
  bundle::WriterCall w;
  w.caller_name = caller.call.caller_name;
  w.caller_is_sysop = caller.call.caller_is_sysop;
  w.ansi = caller.call.ansi;
  w.flavour = caller.call.flavour;
  w.sysop_record = state.sysop_record;
  w.show_pids = state.settings.ShowPids;
  w.netmail_board = state.settings.netmail_board;
  w.bbs_zone = state.bbs.bbs_zone;
  return w;
}

// What a QWK packet says of the board, the door and the caller. The older configurations carry
// no name or place of the board: the BBSID and a plain text stand in.
bundle::QwkPacketCall qwk_call(Caller& caller, CallState& state) {
  bundle::QwkPacketCall q;
  q.caller_name = caller.call.caller_name;
  q.ansi = caller.call.ansi;
  const bool ra250 = state.bbs.generation == bbsdata::Generation::ra250;
  q.bbs_name = ra250 && !state.bbs.ra250.system_name.empty() ? state.bbs.ra250.system_name
                                                             : state.settings.qwk_bbsid;
  q.place = ra250 && !state.bbs.ra250.location.empty() ? state.bbs.ra250.location : "Unknown";
  q.phone = "Unknown";
  q.sysop = caller.call.sysop_name;
  q.bbsid = state.settings.qwk_bbsid;
  q.door_name = flavour_row(caller.call.flavour).name;
  q.door_version = std::string(kDoorVersion);
  switch (caller.call.flavour) {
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
  q.control_name = caller.call.tag();
  q.now = [&caller] { return caller.clock.local_now(); };
  return q;
}

bool has_saved_defaults(const CallState& state) {
  return formats::has_saved_defaults(state.door_user.record);
}

// Creates one bundle file, or ends the door at once with that file's own message.
std::unique_ptr<bundle::ByteSink> create_or_end(Caller& caller, bundle::BundleFiles& files,
                                                bundle::BundleFile f) {
  auto sink = bundle::create_bundle_file(files, f, caller.call.node_char);
  if (!sink) {
    end_with(caller, bbsdata::Fatal{bundle::create_failure_ending(f),
                                    bundle::create_failure_text(f, caller.call.node_char),
                                    !bundle::create_failure_is_local(f)});
  }
  return std::move(*sink);
}

uint8_t yes_or_no(Caller& caller) { return ask_key(caller, {.keys = "YN"}); }

[[noreturn]] void decline(Caller& caller) {
  if (caller.call.ansi) send_text(caller, "\x1b[0;37;40m");
  end_call(caller, Ending::Declined);
}

void welcome_question(Caller& caller) {
  send_text(caller,
            cformat("Do you want to use the %s (Y/N) ? ", flavour_row(caller.call.flavour).name));
}

// The introduction for a caller new to the door, or the fast access for everyone else.
void welcome_decision(Caller& caller, CallState& state) {
  const CallFacts& call = caller.call;
  CallProgress& flow = state.progress;
  const bool new_to_door =
      !state.sysop_record && !call.caller_is_sysop && !has_saved_defaults(state);
  if (new_to_door) {
    // The flavour's name and tag are the door's own: no colour marks in them.
    send_marked(caller,
                cformat(kIntroductionFirst.data(), flavour_row(call.flavour).name, call.tag()));
    for (std::string_view line : kIntroduction) send_text(caller, line);
    welcome_question(caller);
    uint8_t answer = yes_or_no(caller);
    send_text(caller, cformat("%c", answer));
    if (answer == 'N') decline(caller);
    for (std::string_view line : kWhatYouCanRead) send_text(caller, line);
    uint16_t mark = state.base->statistics().mark_number;
    if (flow.start_number < mark) flow.start_number = mark;
    return;
  }
  if (!state.sysop_record && call.has_arguments) {
    welcome_question(caller);
    uint8_t answer = yes_or_no(caller);
    send_text(caller, cformat("%c\r\n", answer));
    if (answer == 'N') decline(caller);
    return;
  }
  send_text(caller, cformat("%s Fast Access...\r\n\n", call.tag()));
}

void list_new_uploads(Caller& caller, CallState& state) {
  files::NewUploadsInput in;
  in.security_level = caller.call.security_level;
  in.last_call_date = state.last_call_date;
  in.show_files = state.settings.SHOWFILES;
  in.new_only = state.settings.NewOnly;
  in.ansi = caller.call.ansi;
  in.ra_system = caller.call.ra_system;
  in.system_dir = state.bbs.system_dir();
  files::list_new_uploads(in, caller.paths, caller.out,
                          [&state](std::string_view t) { state.bundle.summary->write(t); });
}

}  // namespace

uint16_t first_new_number(uint16_t last_read, uint16_t low_number, uint16_t new_user_mark) {
  uint32_t start = static_cast<uint32_t>(last_read) + 1;
  if (start < low_number) start = low_number;
  if (new_user_mark != 0 && new_user_mark < start) start = new_user_mark;
  // A last_read of 65535 has no next number; the count stays at the top of the range.
  return static_cast<uint16_t>(std::min<uint32_t>(start, 65535));
}

void show_group_counts(Caller& caller, CallState& state) {
  if (state.progress.available != 0) {
    bundle::Summary& summary = *state.bundle.summary;
    summary.group_counts_heading();
    send_marked(caller, kGroupCountsHeading);
    unsigned listed = 0;
    for (size_t a = 0; a < state.areas.size(); ++a) {
      const bbsdata::AreaEntry& e = state.areas[a];
      if (e.tag.empty() || e.new_count == 0) continue;
      const bundle::GroupCount entry{e.new_count, static_cast<int>(a), e.tag};
      summary.group_count_entry(entry, ++listed);
      send_text(caller, cformat("%3d in Group %2d %-16s", static_cast<int>(e.new_count),
                                static_cast<int>(a), e.tag.c_str()));
      // The caller's line stays open after an odd last entry; the summary's is ended below.
      send_text(caller, listed % 2 == 0 ? "\r\n" : "       ");
    }
    summary.group_counts_end(listed);
  }
  send_marked(caller, kGroupListsEnd);
}

void offer_default_groups(Caller& caller, CallState& state) {
  CallProgress& flow = state.progress;
  const bool defaults = has_saved_defaults(state);
  if (defaults) {
    send_text(caller, "\r\n");
    send_text(caller,
              kProtocolLine[static_cast<size_t>(formats::protocol(state.door_user.record))]);
    send_text(caller, kPackerLine[static_cast<size_t>(formats::packer(state.door_user.record))]);
    state.bundle.summary->default_groups_heading();
    send_text(caller, "\r\n\n");
    menus::list_default_groups(caller, state.areas, state.bundle.summary.get());
  }
  send_marked(caller, kGroupListsEnd);
  if (!defaults) return;

  long waiting = 0;
  for (const bbsdata::AreaEntry& e : state.areas) {
    if (e.default_selection) waiting += e.new_count;
  }
  const bool no_logoff = state.settings.NoLogOff;
  send_text(caller, cformat("\r\n%ld messages with Default Groups - Proceed? %s(Y/N%s) ", waiting,
                            no_logoff ? "" : "[& Logoff?] ", no_logoff ? "" : "/L"));
  uint8_t key = ask_key(caller, {.keys = "NYL", .ctrl_c_ends = true});
  if (key == 'L' && no_logoff) key = 'Y';
  if (key == 'N') {
    send_text(caller, "No\r");
  } else {
    if (key == 'Y') {
      send_text(caller, "YES!\r\n");
    } else {
      send_text(caller, "Bye!\r\n");
      flow.logoff_after = true;
    }
    flow.defaults_accepted = true;
    flow.straight_to_pack = true;
    flow.start_number = flow.first_start;
  }
  send_text(caller, "\n");
}

namespace {

// The welcome line with the caller's point, and the base's numbers.
void welcome(Caller& caller, CallState& state, const maildoor::bundle::BaseStatistics& stats) {
  const CallFacts& call = caller.call;
  send_text(caller, cformat("\r\n>> %s %s << - Welcome, %s!", flavour_row(call.flavour).name,
                            kDoorVersion.data(), call.caller_first.c_str()));
  // A caller new to the door holds point -1 until the first save.
  if (state.door_user.record.point > 0 && state.settings.Point.value_or(0) == 0)
    send_text(caller, cformat("  You are Point %d", state.door_user.record.point));
  send_text(caller, "\r\n\n");
  send_text(caller,
            cformat("Low Message = %u; High Message = %u\r\nNew Messages for you Start at %u\r\n",
                    stats.low_number, stats.high_number, state.progress.start_number));
}

// The summary file with the SysOp's bulletin, then the new uploads.
void start_summary(Caller& caller, CallState& state, bundle::BundleFiles& files) {
  colour(caller, 31);
  state.bundle.summary_file = create_or_end(caller, files, bundle::BundleFile::summary);
  state.bundle.summary = std::make_unique<bundle::Summary>(*state.bundle.summary_file);
  if (auto bulletin = bundle::read_bulletin(files, caller.call.ra_system, state.bbs.system_dir()))
    state.bundle.summary->copy_bulletin(*bulletin);
  list_new_uploads(caller, state);
}

// The header scan and the area check: what is new, and how much of it the caller may pack.
void scan_for_new_mail(Caller& caller, CallState& state) {
  CallProgress& flow = state.progress;
  flow.first_start = flow.start_number;
  const bundle::ScanCaller scanned_caller =
      scan_caller(caller, state.sysop_record, state.caller_flags, state.door_user.record.options);
  const bundle::HeaderScanResult scanned =
      bundle::header_scan(*state.base, state.areas, scanned_caller, flow.start_number,
                          *state.bundle.summary, caller.out);
  flow.total_new = scanned.total_new;
  flow.resume_position = scanned.resume_position;
  flow.available =
      bundle::area_check(state.areas, scanned_caller, state.door_user.record, caller.out);
}

// The main menu with the configuration, the reply upload and the pack, until the call ends.
[[noreturn]] void offer_menu(Caller& caller, CallState& state, bundle::BundleFiles& files) {
  CallProgress& flow = state.progress;
  bbsdata::DoorUserFile user_file(state.bbs_access, state.bbs);
  menus::MenuCallState remembered;
  menus::MenuContext menu_context{.user = state.door_user,
                                  .user_file = user_file,
                                  .areas = state.areas,
                                  .setup = state.settings,
                                  .sysop_record = state.sysop_record,
                                  .defaults_accepted = flow.defaults_accepted,
                                  .allowance = flow.allowance,
                                  .remembered = remembered};
  std::unique_ptr<PackTransfer> transfer = make_transfer({.settings = state.settings,
                                                          .door_user = state.door_user,
                                                          .door_user_file = user_file,
                                                          .sysop_record = state.sysop_record});
  bundle::BundleWriter writer(writer_call(caller, state), *state.bundle.messages,
                              *state.bundle.index, *state.bundle.summary,
                              [&caller](std::string_view t) { send_text(caller, t); });
  menus::MenuActions actions;
  actions.upload = [&transfer, &state](Caller& d) { transfer->upload_reply(d, state.progress); };
  actions.configure = [&menu_context, &state](Caller& d) {
    menus::configuration_menu(d, menu_context);
    // A caller saved for the first time has just been given a point number; the status bar
    // and the bundle's user file show the record's.
    d.shown_point = state.door_user.record.point;
  };
  actions.pack = [&](Caller& d) {
    // The caller's switch Q as it stands now: the configuration menu may have changed it.
    std::optional<bundle::QwkWriter> qwk;
    if (bbsdata::qwk_offered(state.settings) &&
        (state.door_user.record.options & formats::kOptionQwk) != 0)
      qwk.emplace(qwk_call(d, state), state.areas, files, *state.bundle.summary,
                  [&d](std::string_view t) { send_text(d, t); });
    PackContext parts{.base = *state.base,
                      .areas = state.areas,
                      .writer = qwk ? static_cast<bundle::PacketWriter&>(*qwk) : writer,
                      .files = files,
                      .settings = state.settings,
                      .bbs_access = state.bbs_access,
                      .system = state.bbs,
                      .door_user = state.door_user,
                      .door_user_file = user_file,
                      .user_record_number = state.user_record_number,
                      .sysop_record = state.sysop_record,
                      .last_read = state.last_read,
                      .point = d.shown_point,
                      .transfer = *transfer,
                      .qwk = qwk ? &*qwk : nullptr};
    pack(d, state.progress, parts);
  };
  menus::main_menu(caller, {.user = state.door_user, .progress = state.progress}, actions);
}

}  // namespace

void run_main_flow(Caller& caller, CallState& state) {
  CallFacts& call = caller.call;
  CallProgress& flow = state.progress;

  if (auto opened = state.base->open_text_files(); !opened)
    end_with(caller, as_fatal(opened.error()));
  draw_status_bar(caller);

  const maildoor::bundle::BaseStatistics& stats = state.base->statistics();
  flow.start_number = first_new_number(state.last_read, stats.low_number, stats.new_user_mark);

  bundle::DiskBundleFiles files(caller.paths, state.settings.SysOpOut);
  colour(caller, 36);
  state.bundle.messages = create_or_end(caller, files, bundle::BundleFile::messages);
  state.bundle.index = create_or_end(caller, files, bundle::BundleFile::index);
  // Every caller gets a colour command here: the reset when the caller takes no ANSI.
  send_colour(caller, call.ansi ? 36 : 0);
  welcome(caller, state, stats);

  welcome_decision(caller, state);
  bbsdata::show_timestamp(caller.clock.local_now(), call.ansi, caller.out);
  start_summary(caller, state, files);
  scan_for_new_mail(caller, state);

  show_group_counts(caller, state);
  offer_default_groups(caller, state);
  flow.allowance =
      menus::allowance_for(state.sysop_record, call.baud, call.minutes_left, state.settings.Limit)
          .allowance;
  offer_menu(caller, state, files);
}

}  // namespace maildoor
