#include "maildoor/door_steps.h"

#include <memory>

#include "maildoor/bbsdata/bbs_loader.h"
#include "maildoor/bbsdata/caller_records.h"
#include "maildoor/bbsdata/setup_file.h"
#include "maildoor/call/call_state.h"
#include "maildoor/call/caller.h"
#include "maildoor/call/diagnostics.h"
#include "maildoor/call/end_call.h"
#include "maildoor/call/hand_over.h"
#include "maildoor/call/output.h"
#include "maildoor/call/system_log.h"

namespace maildoor {

bbsdata::Fatal as_fatal(const maildoor::bundle::BaseFailure& failure) {
  return bbsdata::Fatal{failure.ending, failure.text, true};
}

void BbsStartupSteps::claim_node(Caller& caller) {
  // A lock file that cannot be opened (a node directory we may not write) leaves the call
  // unguarded rather than refused: the files the call writes there fail with their own texts.
  auto host = caller.paths.for_create(kNodeLockName);
  if (!host) return;
  auto file = platform::File::open_or_create(*host);
  if (!file) return;
  auto locked = file->try_lock_exclusive();
  if (locked && !*locked) {
    send_text(caller, kNodeBusyText);
    end_at_once(Ending::NodeBusy);
  }
  node_lock_ = std::move(*file);
}

namespace {

void take_the_records_name(Caller& caller, CallState& state, const std::string& record_name) {
  CallFacts& call = caller.call;
  if (record_name.empty() || same_name(record_name, call.caller_name)) return;
  // The host's alias switch lets the drop file carry a handle, which anybody may choose, even
  // the SysOp's name. The caller is the user record the exit information holds: the SysOp's
  // rights, the door record and the caller's mail follow its name.
  diagnose(caller, call.drop_file_name + " names the caller \"" + call.caller_name +
                       "\", the exit information's user record \"" + record_name +
                       "\"; the call is " + record_name + "'s");
  call.caller_name = record_name;
  call.caller_is_sysop = same_name(call.caller_name, call.sysop_name);
  state.bbs_access.caller_name = record_name;
}

}  // namespace

void BbsStartupSteps::read_exit_information(Caller& caller, CallState& state) {
  const CallFacts& call = caller.call;
  state.bbs_access =
      bbsdata::BbsAccess{&caller.paths, call.ra_system,   call.system_dir, call.sharing,
                         call.ansi,     call.caller_name, call.tag()};
  auto layout = bbsdata::detect_host_layout(state.bbs_access);
  state.bbs_access.generation = layout.generation;
  state.bbs_access.exit_info_path = layout.exit_info_path;
  state.bbs_access.config_read = layout.config_read;
  // Known this early only to report a layout fault in the log.
  caller.ra_log_path = layout.log_path;
  caller.ra_log_format = layout.log_style;
  if (layout.fault) end_with(caller, *layout.fault);
  auto info = bbsdata::read_exit_info(state.bbs_access);
  if (!info) end_with(caller, info.error());
  state.user_record_number = info->user_record_number;
  state.last_call_date = info->last_call_date;
  take_the_records_name(caller, state, info->record_name);
}

void BbsStartupSteps::load_configuration(Caller& caller, CallState& state) {
  bbsdata::clear_names(state.areas);
  bbsdata::clear_tags(state.areas);
  auto open_base = [&caller, &state](const bbsdata::BbsSystem& sys,
                                     bool has_record) -> std::expected<uint16_t, bbsdata::Fatal> {
    state.base = std::make_unique<maildoor::bundle::MessageBase>(
        caller.paths, maildoor::bundle::BaseLocation{sys.ra_system, sys.msgbase_dir()}, caller.out);
    if (auto opened = state.base->open_headers(has_record); !opened)
      return std::unexpected(as_fatal(opened.error()));
    return state.base->statistics().high_number;
  };
  // On the heap: the BBS data is some 35 KB, and the door's own copy takes it only once it is
  // whole (a failure ends the call with the door's copy as it was).
  auto data = std::make_unique<bbsdata::BbsData>();
  if (auto loaded = bbsdata::load_bbs_data(state.bbs_access, state.user_record_number, state.areas,
                                           caller.out, open_base, *data);
      !loaded)
    end_with(caller, loaded.error());
  for (const std::string& w : data->warnings) diagnose(caller, w);
  state.bbs = std::move(data->system);
  state.door_user = std::move(data->door_user);
  state.last_read = data->caller.last_read;
  state.caller_flags = data->caller.flags;
  caller.shown_point = state.door_user.record.point;
  // Under the 2.50 generation record 0 is whoever signed up first; the SysOp is the configured
  // name.
  state.sysop_record = state.bbs.generation == bbsdata::Generation::ra250
                           ? same_name(caller.call.caller_name, state.bbs.ra250.sysop_name)
                           : state.user_record_number == 0;
  if (state.bbs.ra_system) {
    caller.ra_log_path = state.bbs.ra.log_path;
    caller.ra_log_format = state.bbs.ra.log_style;
  }
}

void BbsStartupSteps::read_setup(Caller& caller, CallState& state) {
  // The file's warnings ring the bell: NoBeep must already hold for them.
  std::string unread;
  state.settings = bbsdata::read_setup_file(
      state.bbs_access, state.bbs, state.areas, caller.out,
      [&caller](const bbsdata::SetupSettings& s) { caller.no_beep = s.NoBeep; }, &unread);
  caller.no_beep = state.settings.NoBeep;
  // The caller is told nothing of it; the SysOp learns why his settings do not hold.
  if (!unread.empty())
    diagnose(caller,
             "the setup file cannot be read (" + unread + "); every setting keeps its default");
}

}  // namespace maildoor
