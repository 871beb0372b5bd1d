/*
 * Collects what is needed to post the caller's replies and picks out the packets to post.
 * load_board works in order of dependence: the drop file names the caller, the environment and the
 * files found tell the kind of BBS, and these lead to the configuration, areas, rules and user
 * record. Its steps fill `call` and `sys` for the steps after them, so they cannot be freely
 * reordered, and a required file that fails ends the load with a text saying why. waiting_packets
 * then needs the upload directory, board id and call start of the finished setup.
 */
#include "mkomv/board_setup.h"

#include <cstdlib>
#include <memory>

#include "maildoor/bbsdata/area_table.h"
#include "maildoor/bbsdata/bbs_paths.h"
#include "maildoor/bbsdata/caller_records.h"
#include "maildoor/bbsdata/drop_file.h"
#include "maildoor/bbsdata/posting_rules.h"
#include "maildoor/core/caller_talk.h"
#include "maildoor/core/flavour.h"
#include "mkomv/rep_packet.h"
#include "platform/files/scratch_dir.h"

namespace mkomv {
namespace {

namespace bbs = maildoor::bbsdata;

// An unset variable and an empty one both give "", so the callers treat them alike.
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// Makes a one-line reason out of a message meant for the caller's screen, preferring the
// diagnostic. Line ends and bells are dropped, then leading blanks: "\r\n\a  Bad file\r\n" becomes
// "Bad file". If nothing is left, a general phrase stands in.
std::string why(const bbs::Fatal& f) {
  std::string t = f.diagnostic.empty() ? f.text : f.diagnostic;
  std::string out;
  for (char c : t)
    if (c != '\r' && c != '\n' && c != '\a') out.push_back(c);
  size_t a = out.find_first_not_of(' ');
  return a == std::string::npos ? std::string("a BBS file cannot be read") : out.substr(a);
}

}  // namespace

std::expected<BoardSetup, std::string> load_board(const platform::DosPaths& paths) {
  BoardSetup b;
  auto drop_path = paths.find("DORINFO1.DEF");
  if (!drop_path) return std::unexpected(std::string("there is no DORINFO1.DEF here"));
  // If the entry is not found call_start stays 0, and waiting_packets then holds no packet to be
  // too old.
  if (auto entry = paths.find_file("DORINFO1.DEF")) b.call_start = entry->mtime;
  auto drop_bytes = platform::read_file(*drop_path);
  if (!drop_bytes) return std::unexpected(std::string("DORINFO1.DEF cannot be read"));
  auto drop = bbs::parse_drop_file(*drop_bytes);
  if (!drop) return std::unexpected(std::string("DORINFO1.DEF is too short"));

  bbs::BbsAccess call;
  call.paths = &paths;
  call.sharing = true;
  call.caller_name = bbs::full_name(drop->caller_first, drop->caller_last);
  if (std::string ra = env("RA"); !ra.empty()) {
    call.ra_system = true;
    // Cut to 65 characters before the backslash is added, so the result has at most 66: "C:\RA"
    // becomes "C:\RA\". The branch is entered only with a non-empty value, which back() needs.
    call.system_dir = ra.substr(0, std::min<size_t>(ra.size(), 65));
    if (call.system_dir.back() != '\\') call.system_dir.push_back('\\');
  } else {
    call.ra_system = paths.find("CONFIG.RA").has_value();
  }
  const bool superbbs = !env("SUPER").empty();
  // SUPER decides the tag first, but ra_system keeps what was found above, so a KVN board can
  // still take the RA paths below.
  b.tag = superbbs ? "KVN" : call.ra_system ? "MVN" : "DVN";
  call.flavour_tag = b.tag;
  // Needs the paths, system directory and tag set above; its three results must be in `call`
  // before the exit information is read.
  auto layout = bbs::detect_host_layout(call);
  if (layout.fault) return std::unexpected(why(*layout.fault));
  call.generation = layout.generation;
  call.exit_info_path = layout.exit_info_path;
  call.config_read = layout.config_read;

  auto exit_info = bbs::read_exit_info(call);
  if (!exit_info) return std::unexpected(why(exit_info.error()));
  auto sys = std::make_unique<bbs::BbsSystem>();
  if (auto c = bbs::load_configuration(call, *sys); !c) return std::unexpected(why(c.error()));
  Board& board = b.board;
  if (auto a = bbs::load_area_definitions(call, *sys, board.areas); !a)
    return std::unexpected(why(a.error()));
  bbs::load_area_tags(call, *sys, board.areas);
  // The setup file's warnings are the door's to show the caller; here they are passed over.
  maildoor::SilentTalk quiet;
  b.settings = bbs::read_setup_file(call, *sys, board.areas, quiet);
  // Done after the setup file is read, since that step is given the areas too.
  bbs::complete_names_and_tags(board.areas);
  auto rules = bbs::load_posting_rules(call, *sys);
  if (!rules) return std::unexpected(why(rules.error()));
  board.rules = *rules;
  // The record number comes from the exit information; the name check below confirms that it leads
  // to the caller.
  auto writer = bbs::read_writer_record(call, *sys, exit_info->user_record_number);
  if (!writer) return std::unexpected(why(writer.error()));
  board.writer = *writer;
  // The record the exit information points at must be the caller's: another user's rights are
  // never lent to a reply.
  if (bbs::ascii_upper(board.writer.name) != bbs::ascii_upper(call.caller_name))
    return std::unexpected("USERS.BBS record " + std::to_string(exit_info->user_record_number) +
                           " is not " + call.caller_name + "'s");
  board.caller_name = call.caller_name;
  board.bbs_name = drop->bbs_name;
  board.tear = "mkomv " + std::string(maildoor::kDoorVersion);
  if (sys->ra_system) {
    for (size_t k = 0; k < 10; ++k) board.addresses.push_back(sys->address(k));
  } else {
    board.addresses.push_back(formats::FidoAddress{sys->bbs_zone, sys->bbs_net, sys->bbs_node});
  }

  // The current directory comes first; only an RA system also tries the configured message base
  // directory.
  std::optional<std::string> header = paths.find("MSGHDR.BBS");
  if (!header && call.ra_system) header = paths.find(sys->msgbase_dir() + "MSGHDR.BBS");
  if (!header) return std::unexpected(std::string("there is no MSGHDR.BBS"));
  b.header_path = *header;
  // The fallback is the door's own default upload directory, so both programs use the same place.
  // A directory that does not exist is no error here: upload_dir stays empty and waiting_packets
  // finds nothing.
  b.upload_dos = b.settings.InDir.empty() ? "\\DVN" : b.settings.InDir;
  b.upload_dir = paths.find(b.upload_dos).value_or("");

  const std::string log_dos = call.ra_system ? sys->ra.log_path : "SYSTEM.LOG";
  // A log without a usable place leaves log_path empty and does not fail the load.
  if (!log_dos.empty()) b.log_path = paths.for_create(log_dos).value_or("");
  b.log_layout = bbs::log_layout(call.ra_system, sys->ra.log_style);
  return b;
}

std::vector<std::string> waiting_packets(const BoardSetup& b, std::vector<std::string>& others) {
  std::vector<std::string> packets;
  if (b.upload_dir.empty()) return packets;
  for (const platform::DirEntry& e : platform::dos_search(b.upload_dir, "*.REP")) {
    std::string stem = e.name.substr(0, e.name.rfind('.'));
    if (!bbsid_matches(stem, b.settings.qwk_bbsid)) {
      others.push_back(platform::shown_name(e.name) + " is not a reply packet for this board");
    } else if (platform::change_time(e.host_path).value_or(0) < b.call_start) {
      // Only a strictly earlier time is too old; a packet changed exactly at call_start is still
      // posted. An unreadable time counts as 0, so with a known call start the packet is left
      // alone.
      others.push_back(platform::shown_name(e.name) + " was there before this call began");
    } else {
      packets.push_back(e.host_path);
    }
  }
  for (const platform::DirEntry& e : platform::dos_search(b.upload_dir, "*.?XR"))
    others.push_back(platform::shown_name(e.name) + " is not a reply packet for this board");
  return packets;
}

}  // namespace mkomv
