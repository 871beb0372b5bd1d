#include "maildoor/door_steps.h"

#include <memory>

#include "maildoor/bbsdata/bbs_loader.h"
#include "maildoor/bbsdata/caller_records.h"
#include "maildoor/bbsdata/setup_file.h"
#include "maildoor/call/diagnostics.h"
#include "maildoor/call/door.h"
#include "maildoor/call/end_call.h"
#include "maildoor/call/hand_over.h"
#include "maildoor/call/output.h"
#include "maildoor/call/system_log.h"

namespace maildoor {

bbsdata::Fatal as_fatal(const maildoor::bundle::BaseFailure& failure) {
  return bbsdata::Fatal{failure.ending, failure.text, true};
}

void BbsStartupSteps::claim_node(Door& door) {
  // A lock file that cannot be opened (a node directory we may not write) leaves the call
  // unguarded rather than refused: the files the call writes there fail with their own texts.
  auto host = door.paths.for_create(kNodeLockName);
  if (!host) return;
  auto file = platform::File::open_or_create(*host);
  if (!file) return;
  auto locked = file->try_lock_exclusive();
  if (locked && !*locked) {
    send_text(door, kNodeBusyText);
    end_at_once(Ending::NodeBusy);
  }
  node_lock_ = std::move(*file);
}

namespace {

void take_the_records_name(Door& door, const std::string& record_name) {
  CallFacts& call = door.call;
  if (record_name.empty() || same_name(record_name, call.caller_name)) return;
  // The host's alias switch lets the drop file carry a handle, which anybody may choose, even
  // the SysOp's name. The caller is the user record the exit information holds: the SysOp's
  // rights, the door record and the caller's mail follow its name.
  diagnose(door, call.drop_file_name + " names the caller \"" + call.caller_name +
                     "\", the exit information's user record \"" + record_name +
                     "\"; the call is " + record_name + "'s");
  call.caller_name = record_name;
  call.caller_is_sysop = same_name(call.caller_name, call.sysop_name);
  door.bbs_access.caller_name = record_name;
}

}  // namespace

void BbsStartupSteps::read_exit_information(Door& door) {
  const CallFacts& call = door.call;
  door.bbs_access = bbsdata::BbsAccess{&door.paths, call.ra_system,   call.system_dir, call.sharing,
                                       call.ansi,   call.caller_name, call.tag()};
  auto layout = bbsdata::detect_host_layout(door.bbs_access);
  door.bbs_access.generation = layout.generation;
  door.bbs_access.exit_info_path = layout.exit_info_path;
  door.bbs_access.config_read = layout.config_read;
  // Known this early only to report a layout fault in the log.
  door.ra_log_path = layout.log_path;
  door.ra_log_format = layout.log_style;
  if (layout.fault) end_with(door, *layout.fault);
  auto info = bbsdata::read_exit_info(door.bbs_access);
  if (!info) end_with(door, info.error());
  door.user_record_number = info->user_record_number;
  door.last_call_date = info->last_call_date;
  take_the_records_name(door, info->record_name);
}

void BbsStartupSteps::load_configuration(Door& door) {
  bbsdata::clear_names(door.areas);
  bbsdata::clear_tags(door.areas);
  auto open_base = [&door](const bbsdata::BbsSystem& sys,
                           bool has_record) -> std::expected<uint16_t, bbsdata::Fatal> {
    door.base = std::make_unique<maildoor::bundle::MessageBase>(
        door.paths, maildoor::bundle::BaseLocation{sys.ra_system, sys.msgbase_dir()}, door.out);
    if (auto opened = door.base->open_headers(has_record); !opened)
      return std::unexpected(as_fatal(opened.error()));
    return door.base->statistics().high_number;
  };
  // On the heap: the BBS data is some 35 KB, and the door's own copy takes it only once it is
  // whole (a failure ends the call with the door's copy as it was).
  auto data = std::make_unique<bbsdata::BbsData>();
  if (auto loaded = bbsdata::load_bbs_data(door.bbs_access, door.user_record_number, door.areas,
                                           door.out, open_base, *data);
      !loaded)
    end_with(door, loaded.error());
  for (const std::string& w : data->warnings) diagnose(door, w);
  door.bbs = std::move(data->system);
  door.door_user = std::move(data->door_user);
  door.last_read = data->caller.last_read;
  door.caller_flags = data->caller.flags;
  door.shown_point = door.door_user.record.point;
  // Under the 2.50 generation record 0 is whoever signed up first; the SysOp is the configured
  // name.
  door.sysop_record = door.bbs.generation == bbsdata::Generation::ra250
                          ? same_name(door.call.caller_name, door.bbs.ra250.sysop_name)
                          : door.user_record_number == 0;
  if (door.bbs.ra_system) {
    door.ra_log_path = door.bbs.ra.log_path;
    door.ra_log_format = door.bbs.ra.log_style;
  }
}

void BbsStartupSteps::read_setup(Door& door) {
  // The file's warnings ring the bell: NoBeep must already hold for them.
  std::string unread;
  door.settings = bbsdata::read_setup_file(
      door.bbs_access, door.bbs, door.areas, door.out,
      [&door](const bbsdata::SetupSettings& s) { door.settings.NoBeep = s.NoBeep; }, &unread);
  // The caller is told nothing of it; the SysOp learns why his settings do not hold.
  if (!unread.empty())
    diagnose(door,
             "the setup file cannot be read (" + unread + "); every setting keeps its default");
}

}  // namespace maildoor
