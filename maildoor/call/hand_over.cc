/*
 * Builds the CallFacts of a call from the argument count, the environment and the drop file. The
 * environment is read first because the message for a bad drop file needs the node character. A
 * drop file that is absent or does not parse gives a failure with its own ending; otherwise the
 * facts named by its table row are applied last.
 */
#include "maildoor/call/hand_over.h"

#include "maildoor/call/drop_file.h"

namespace maildoor {

namespace {

// A variable set to nothing counts as not set. The code below relies on this when it takes the
// first character of the node and the last of the directory.
std::optional<std::string> non_empty(const EnvLookup& env, const char* name) {
  auto v = env(name);
  if (v && v->empty()) return std::nullopt;
  return v;
}

}  // namespace

void read_environment(const EnvLookup& env, const std::function<bool()>& config_ra_exists,
                      CallFacts& call) {
  call.node_text = "1";
  call.node_number = 1;
  if (call.sharing) {
    if (auto node = non_empty(env, "KRNODE")) {
      // The text is cut to 8 characters, but the number is read from the whole value.
      call.node_text = node->substr(0, kNodeTextLimit);
      call.node_number = static_cast<int>(decimal_value(*node));
    }
  }
  call.node_char = call.node_text[0];

  if (auto ra = non_empty(env, "RA")) {
    call.ra_system = true;
    call.system_dir = ra->substr(0, kSystemDirLimit);
    // Added after the cut, so the directory can be 66 characters long.
    if (call.system_dir.back() != '\\') call.system_dir += '\\';
  } else {
    call.system_dir.clear();
    call.ra_system = config_ra_exists();
  }
  const bool superbbs = non_empty(env, "SUPER").has_value();
  // SUPER is tested first and wins even when RA is set; ra_system stays true in that case.
  call.flavour = superbbs ? Flavour::Kelvane : call.ra_system ? Flavour::Morvane : Flavour::Dunvane;
  call.node_label = call.sharing ? std::string("Node ") + call.node_char : std::string();
}

std::expected<CallFacts, HandOverFailure> read_hand_over(
    int argc, bool sharing, const EnvLookup& env, const std::function<bool()>& config_ra_exists,
    DropFileBytes drop_file, const bbsdata::DropFileKind& kind) {
  CallFacts call;
  call.has_arguments = argc > 1;
  call.sharing = sharing;
  read_environment(env, config_ra_exists, call);

  if (!drop_file) {
    return std::unexpected(HandOverFailure{
        Ending::NoDropFile, "\n**FATAL ERROR 2** - There is no 'DorInfo1.Def' file!\n\n"});
  }
  auto drop = kind.parse(*drop_file);
  if (!drop) {
    return std::unexpected(
        HandOverFailure{Ending::BadDropFile,
                        std::string("\r\nInvalid DORINFO") + call.node_char + ".DEF file...\n"});
  }
  call.drop_file_name = kind.name;
  apply_drop_file(*drop, call, kind.sets);
  return call;
}

}  // namespace maildoor
