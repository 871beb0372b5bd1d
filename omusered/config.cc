/*
 * Loads the BBS configuration by running the door's readers in a fixed order: detect the kind of
 * host, load its configuration, the area names and the tags, then fill the gaps. Each step builds
 * on what the earlier ones left in the access record and the result, so the order must hold. The
 * first fatal fault ends the load and comes back as an exit code and a text.
 */
#include "omusered/config.h"

#include <algorithm>

#include "maildoor/bbsdata/door_io.h"

namespace omusered {
namespace {

namespace bbsdata = maildoor::bbsdata;

constexpr size_t kRaValueMax = 65;

// The editor says what the door would have said on its local screen; a layout fault's text is
// the door's diagnostic, without the door's error frame.
ConfigFailure failure(const bbsdata::Fatal& f) {
  return {f.code(), f.diagnostic.empty() ? f.text : f.diagnostic};
}

}  // namespace

std::optional<std::string> find_bbs_file(const platform::DosPaths& paths, std::string_view name,
                                         const BbsSystem& system) {
  if (auto here = paths.find(name)) return here;
  if (!system.ra_system) return std::nullopt;
  // The name is appended directly, so this relies on the directory ending in a backslash.
  return paths.find(system.system_dir() + std::string(name));
}

std::expected<EditorConfig, ConfigFailure> load_bbs_config(const platform::DosPaths& paths,
                                                           std::optional<std::string_view> ra) {
  bbsdata::BbsAccess call;
  call.paths = &paths;
  // A set RA variable decides this even when its value is empty or wrong; a missing CONFIG.RA is
  // then an error and CONFIG.BBS is not tried.
  call.ra_system = ra.has_value() || paths.find("CONFIG.RA").has_value();
  if (ra) call.system_dir = ra->substr(0, kRaValueMax);

  const bbsdata::HostLayout layout = bbsdata::detect_host_layout(call);
  if (layout.fault) return std::unexpected(failure(*layout.fault));
  call.generation = layout.generation;

  EditorConfig cfg;
  if (auto loaded = bbsdata::load_configuration(call, cfg.system); !loaded)
    return std::unexpected(failure(loaded.error()));
  if (auto areas = bbsdata::load_area_definitions(call, cfg.system, cfg.areas); !areas)
    return std::unexpected(failure(areas.error()));
  if (!cfg.system.ra_system) {
    // Done before names stand in for tags, so "Only_name" gives the tag "Only name"; tags from
    // AREAS.BBS keep their underscores.
    for (auto& area : cfg.areas) std::replace(area.name.begin(), area.name.end(), '_', ' ');
  }
  bbsdata::load_area_tags(call, cfg.system, cfg.areas, bbsdata::CtrlZ::ends_text);
  bbsdata::complete_names_and_tags(cfg.areas, bbsdata::TagFromName::as_is);
  return cfg;
}

}  // namespace omusered
