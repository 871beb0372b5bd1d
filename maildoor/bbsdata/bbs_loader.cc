/*
 * Fills the BBS data and the area table by running the loading steps one after another. Each step
 * leans on earlier ones: the configuration goes to nearly all of them, the door user's presence to
 * the message base hook, and the hook's high number to the reading of the caller's record.
 */
#include "maildoor/bbsdata/bbs_loader.h"

namespace maildoor::bbsdata {

std::expected<BbsData, Fatal> load_bbs_data(const BbsAccess& call, uint16_t user_record_number,
                                            AreaTable& areas, CallerTalk& out,
                                            const OpenMessageBase& open_message_base) {
  BbsData data;
  if (auto loaded = load_bbs_data(call, user_record_number, areas, out, open_message_base, data);
      !loaded)
    return std::unexpected(loaded.error());
  return data;
}

std::expected<void, Fatal> load_bbs_data(const BbsAccess& call, uint16_t user_record_number,
                                         AreaTable& areas, CallerTalk& out,
                                         const OpenMessageBase& open_message_base, BbsData& data) {
  if (auto sys = load_configuration(call, data.system); !sys) return std::unexpected(sys.error());
  if (auto a = load_area_definitions(call, data.system, areas); !a)
    return std::unexpected(a.error());
  if (auto u = check_users_layout(call, data.system); !u) return std::unexpected(u.error());

  DoorUserFile users(call, data.system);
  // Failing to create the door user file is only a warning; the look-up still runs.
  if (auto created = users.create_if_missing(); !created)
    data.warnings.push_back(std::move(created.error()));
  data.door_user = users.look_up(call.caller_name, out);
  if (data.door_user.in_file()) DoorUserFile::load_defaults(data.door_user, areas);

  auto high_number = open_message_base(data.system, data.door_user.in_file());
  if (!high_number) return std::unexpected(high_number.error());

  load_area_tags(call, data.system, areas);

  auto caller = read_caller_record(call, data.system, user_record_number, *high_number);
  if (!caller) return std::unexpected(caller.error());
  data.caller = *caller;

  if (call.ansi) out.colour(37);
  // Must follow the tags: an area known only by its tag would otherwise stay without a name.
  complete_names_and_tags(areas);
  if (call.ansi) out.colour(37);
  return {};
}

}  // namespace maildoor::bbsdata
