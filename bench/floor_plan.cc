/*
 * Prepares the floor program's input from a finished run of the door and checks the floor's output
 * against it. written gathers the files a run leaves behind. write_floor_plan takes that map from
 * the door's run, together with the sample's own description, and cuts out the parts the floor
 * does not work out for itself. compare_written then sets the door's map against one gathered
 * after the floor's run, so each map must be taken before the next run changes the files.
 */
#include "bench/floor_plan.h"

#include <algorithm>
#include <filesystem>

#include "formats/bbs_users.h"
#include "formats/door_user.h"

namespace bench {
namespace {

namespace fs = std::filesystem;

constexpr size_t kDoorRecord = 76;
constexpr size_t kLogTime = 15;  // "dd-Mon-yy hh:mm"

// The length counts bytes, so a value may hold newlines: the allowance becomes "allowance
// 3\n995\n".
void entry(std::string& plan, const std::string& key, const std::string& value) {
  plan += key + " " + std::to_string(value.size()) + "\n" + value + "\n";
}

bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

// Bundle files are keyed with "OUT/" before their names and the node's files by name alone. If the
// directory cannot be listed, the map simply has no bundle files.
Written written(const Sample& smp) {
  Written w;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(smp.layout.root + "/OUT", ec))
    w["OUT/" + e.path().filename().string()] = read_all(e.path().string());
  for (const char* f : {"MSGHDR.BBS", "MSGTOIDX.BBS", "DVN_CONF.SYS", "SYSTEM.LOG"})
    w[f] = read_all(smp.layout.node + "/" + f);
  return w;
}

// Returns an empty string on success, otherwise the reason no plan can be made. The plan is
// written at the very end, so a refusal leaves the file at path untouched.
std::string write_floor_plan(const Sample& smp, const Written& door, const std::string& path) {
  const auto& sys = smp.system;
  const auto& node = smp.layout.node;
  auto get = [&](const std::string& k) {
    auto it = door.find(k);
    return it == door.end() ? std::string() : it->second;
  };
  std::string plan;
  entry(plan, "header_file", node + "/MSGHDR.BBS");
  entry(plan, "text_file", node + "/MSGTXT.BBS");
  entry(plan, "to_file", node + "/MSGTOIDX.BBS");
  entry(plan, "out_dir", smp.layout.root + "/OUT");
  entry(plan, "log_file", node + "/SYSTEM.LOG");
  entry(plan, "door_file", node + "/DVN_CONF.SYS");
  entry(plan, "users_file", node + "/USERS.BBS");
  if (sys.ra || sys.caller >= sys.users.size()) return "the floor knows only QuickBBS-style calls";
  const std::string caller = sys.users[sys.caller].name;
  entry(plan, "caller", caller);
  // The caller's place in the user list is also the record's place in the users file, so the
  // offset is that index times the record size, plus the field's place within the record.
  entry(plan, "high_read_at", std::to_string(sys.caller * formats::kBbsUserSize + 130));

  // The caller's door record: the one the call rewrote.
  const std::string before = smp.saved.at(node + "/DVN_CONF.SYS"), after = get("DVN_CONF.SYS");
  size_t diff = 0;
  while (diff < std::min(before.size(), after.size()) && before[diff] == after[diff]) ++diff;
  // Needs files of equal size with at least one changed byte; a record added at the end or an
  // unchanged file is refused.
  if (diff >= after.size() || before.size() != after.size())
    return "the call did not rewrite one door record in place";
  // Rounds the first changed byte down to the start of its record: a change at byte 200 lies in
  // the third record, which starts at 152.
  const size_t at = diff / kDoorRecord * kDoorRecord;
  entry(plan, "door_record_at", std::to_string(at));
  entry(plan, "door_record", after.substr(at, kDoorRecord));

  const sample::DoorUser* me = nullptr;
  for (const auto& d : sys.door_users)
    if (same_name(d.name, caller)) me = &d;
  if (!me || me->default_areas.empty()) return "the caller has no saved default areas";
  // One byte for each area from 0 to 200. The floor accepts this entry only at exactly this
  // length.
  std::string selected(201, '\0');
  for (int a : me->default_areas) selected[static_cast<size_t>(a)] = 1;
  entry(plan, "selected", selected);
  entry(plan, "include_own", (me->options & formats::kOptionPackOwn) ? "1" : "0");
  entry(plan, "search_outside", (me->options & formats::kOptionNoOutsideSearch) ? "0" : "1");
  entry(plan, "everyone_private", sys.caller == 0 ? "1" : "0");
  entry(plan, "allowance", "995");
  entry(plan, "bbs_zone", std::to_string(sys.address.zone));
  // Stays 0 without a NetMail line, and with several the last one counts. The eight characters cut
  // off are the word and its blank.
  int netmail = 0;
  for (const auto& l : sys.setup_lines)
    if (l.starts_with("NetMail ")) netmail = std::stoi(l.substr(8));
  entry(plan, "netmail_board", std::to_string(netmail));

  // The area tags, as the bundle's area list carries them.
  const std::string areas = get("OUT/AREAS1.OMV");
  size_t p = 0;
  for (int a = 0; a < 201; ++a) {
    // Takes the text between each pair of bars: in "0|A|1|B|" the first pass finds "A" and leaves
    // p at the 1, and the next finds "B".
    const size_t bar = areas.find('|', p), bar2 = areas.find('|', bar + 1);
    if (bar == std::string::npos || bar2 == std::string::npos) return "no area list in the bundle";
    entry(plan, "tag" + std::to_string(a), areas.substr(bar + 1, bar2 - bar - 1));
    p = bar2 + 1;
  }
  entry(plan, "areas", areas);
  entry(plan, "user", get("OUT/USER1.OMV"));
  entry(plan, "access", get("OUT/ACCESS1.OMV"));

  const std::string bat = get("OUT/BAT1MAIL.OMV");
  size_t head = 0;
  // The head is the first three lines with their line ends; the 2 steps past the CR and LF just
  // found.
  for (int i = 0; i < 3 && head != std::string::npos; ++i) head = bat.find("\r\n", head) + 2;
  entry(plan, "head", bat.substr(0, head));
  const std::string sum = get("OUT/SUMMARY1.OMV");
  size_t to_you = sum.find("\r\n\r\nMessage(s) Addressed to You:");
  const size_t defaults = sum.find("\r\n\r\nDefault Message Groups");
  const size_t packed = sum.find("\r\n\r\nMessages that you selected to read");
  if (to_you == std::string::npos || defaults == std::string::npos || packed == std::string::npos)
    return "the summary lacks the mail to the caller or the default groups";
  // The stretch from the caller's mail to the default groups, which holds the list and the counts,
  // is left out because the floor makes it from the base.
  entry(plan, "summary_head", sum.substr(0, to_you));
  entry(plan, "summary_defaults", sum.substr(defaults, packed - defaults));

  const std::string log = get("SYSTEM.LOG");
  const size_t count = log.rfind(" Messages");
  size_t digits = count;
  while (digits > 0 && std::isdigit(static_cast<unsigned char>(log[digits - 1]))) --digits;
  if (count == std::string::npos || log.size() < kLogTime + 2 || digits < kLogTime + 2)
    return "no pack line in the log";
  // The text between the time with its two blanks and the message count. It is cut from the log's
  // start, so the pack line must be the log's first.
  entry(plan, "log_text", log.substr(kLogTime + 2, digits - kLogTime - 2));

  std::string reads, stats;
  for (const char* f : {"DORINFO1.DEF", "EXITINFO.BBS", "CONFIG.BBS", "USERS.BBS", "DVN_CONF.SYS",
                        "AREAS.BBS", "DVNSETUP.CFG", "TARVO.BBS", "FLSEARCH.DVN"})
    reads += node + "/" + f + "\n";
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(smp.layout.files, ec)) {
    // FILES.BBS lists are to be read whole, while other files are only looked up with stat.
    if (!e.is_regular_file()) continue;
    (e.path().filename() == "FILES.BBS" ? reads : stats) += e.path().string() + "\n";
  }
  entry(plan, "reads", reads);
  entry(plan, "stats", stats);
  write_all(path, plan);
  return "";
}

// Returns an empty string when both maps agree, otherwise a description of the first difference in
// the map's order.
std::string compare_written(const Written& door, const Written& floor) {
  for (const auto& [name, bytes] : door) {
    auto it = floor.find(name);
    if (it == floor.end()) return name + " is missing";
    const std::string& mine = it->second;
    // The log's first 15 characters hold the time, which differs between the two runs.
    const size_t from = name == "SYSTEM.LOG" ? kLogTime : 0;
    if (mine.size() != bytes.size() || mine.compare(from, std::string::npos, bytes, from) != 0) {
      size_t at = 0;
      while (at < std::min(mine.size(), bytes.size()) && mine[at] == bytes[at]) ++at;
      return name + " differs from byte " + std::to_string(at) + " (door " +
             std::to_string(bytes.size()) + " bytes, floor " + std::to_string(mine.size()) + ")";
    }
  }
  // Each of the door's names has been found by now, so a different count means the floor left
  // extra files.
  if (floor.size() != door.size()) return "the floor wrote other files";
  return "";
}

}  // namespace bench
