/*
 * Loads the configuration and message-area definitions of the host BBS into the structures the
 * door works from. detect_host_layout goes first and tells the generation. The caller carries that
 * into BbsAccess, because load_configuration takes the generation from there and only confirms it.
 * load_area_definitions and load_area_tags then need the filled BbsSystem, since its directories
 * say where to look next. Failures come back as a Fatal, except that absent area tags are no
 * error.
 */
#include "maildoor/bbsdata/bbs_system.h"

#include <vector>

#include "maildoor/bbsdata/bbs_paths.h"
#include "platform/files/dos_file.h"

namespace maildoor::bbsdata {
namespace {

// The first `n` bytes of a file (fewer when it is shorter), or nullopt when it will not open.
std::optional<std::vector<std::byte>> read_prefix(const std::optional<std::string>& host,
                                                  size_t n) {
  // A file not found, one that will not open and one that fails to read all give nullopt, so
  // callers can go on to the next place with a single test. A file that is merely short still
  // counts as found.
  if (!host) return std::nullopt;
  auto f = platform::File::open_read(*host);
  if (!f) return std::nullopt;
  std::vector<std::byte> buf(n);
  auto got = f->read_at(0, buf);
  if (!got) return std::nullopt;
  // Cut to what was really read, so the decoders can judge the file's length by the size of the
  // data.
  buf.resize(*got);
  return buf;
}

std::string first_chars(const std::string& s, size_t n) {
  return s.substr(0, std::min(s.size(), n));
}

// The MESSAGES.RA records of a RemoteAccess 2.50 system: each names its area; areas 1..200 that no
// record names stay empty, and a later record for an area replaces an earlier one.
void load_ra250_areas(platform::File& file, uint64_t size, AreaTable& areas) {
  // Records may come in any order and leave gaps, so all 200 entries are emptied first. Otherwise
  // an area without a record would keep what the table held before.
  for (int n = 1; n <= kAreaCount; ++n) {
    auto& e = areas[static_cast<size_t>(n)];
    e.name.clear();
    e.kind = 0;
    e.read_level = 0;
    e.read_flags = {};
    e.aka = 0;
  }
  std::array<std::byte, formats::kRa250MessageAreaSize> buf{};
  // Only whole records are taken: the loop stops when fewer bytes than a record remain, and a
  // short read ends it too, so no half record is decoded.
  for (uint64_t off = 0; off + buf.size() <= size; off += buf.size()) {
    auto got = file.read_at(off, buf);
    if (!got || *got < buf.size()) break;
    auto rec = formats::decode_ra250_message_area(buf);
    // The number is used as an index into the table, so 0 and anything above 200 is skipped before
    // the lookup. The records after it are still read.
    if (rec->area_number < 1 || rec->area_number > kAreaCount) continue;
    auto& e = areas[rec->area_number];
    e.name = first_chars(rec->name, kAreaNameMax);
    e.kind = rec->kind;
    e.read_level = rec->read_level;
    e.read_flags = rec->read_flags;
    e.aka = rec->aka;
  }
}

}  // namespace

// One text serves three readers. With NoConfigRa, whose code is 86, the screen gets "**ERROR 86**
// " and the text, the log gets the flavour tag and "***ERROR***" before it, and the diagnostic is
// the bare text.
Fatal layout_fault(const BbsAccess& call, maildoor::Ending ending, std::string_view what) {
  const int code = maildoor::exit_code(ending);
  Fatal f{ending, "\r\n**ERROR " + std::to_string(code) + "** " + std::string(what) + "\r\n", true};
  f.log_line = call.flavour_tag + " ***ERROR*** " + std::string(what);
  f.diagnostic = std::string(what);
  return f;
}

Fatal config_ra_missing() {
  return Fatal{Ending::NoConfigRa, "Can't find CONFIG.RA file...", false};
}

// Fills the layout step by step, so each early return hands back what is known by then: the
// defaults, then the log fields, then the 2.50 values.
HostLayout detect_host_layout(const BbsAccess& call) {
  HostLayout layout;
  if (!call.ra_system) return layout;
  const auto& paths = *call.paths;
  // One byte more than a 2.50 file holds is asked for, so that a file of 6332 bytes shows up as
  // too long instead of looking like a proper 6331.
  auto data = read_prefix(paths.find("CONFIG.RA"), formats::kRa250ConfigSize + 1);
  if (!data)
    data = read_prefix(paths.find(build_bbs_dir(call.system_dir) + "CONFIG.RA"),
                       formats::kRa250ConfigSize + 1);
  if (!data) return layout;
  layout.config_read = true;
  // The log fields are taken through the older decoder before the version is looked at, so that a
  // fault found below can still be logged.
  auto start = formats::decode_ra_config(*data);
  layout.log_path = start.log_path;
  layout.log_style = start.log_style;
  if (!formats::says_ra250(*data)) return layout;
  auto c = formats::decode_ra250_config(*data);
  if (!c) {
    layout.fault =
        layout_fault(call, Ending::NoConfigRa, "CONFIG.RA says version 2.50 but is not 6331 bytes");
    return layout;
  }
  layout.generation = Generation::ra250;
  layout.log_path = c->log_path;
  layout.log_style = c->log_style;
  // The system directory's copy is used only when a directory is named. With an empty one
  // build_bbs_dir would give "\" and the search would move to the root of the drive.
  if (c->multi_line == 0 && !c->system_dir.empty())
    layout.exit_info_path = build_bbs_dir(c->system_dir) + "EXITINFO.BBS";
  return layout;
}

std::string BbsSystem::system_dir() const { return build_bbs_dir(ra_system ? ra.system_dir : ""); }

std::string BbsSystem::msgbase_dir() const {
  return build_bbs_dir(ra_system ? ra.msgbase_dir : "");
}

// The address table lies elsewhere in each generation, so the choice depends on `generation` being
// set before the first call.
formats::FidoAddress BbsSystem::address(size_t k) const {
  if (!ra_system) return {};
  return generation == Generation::ra250 ? formats::ra250_address(ra250, k)
                                         : formats::ra_address(ra, k);
}

int BbsSystem::netmail_board_start() const { return ra_system ? 0 : bbs.netmail_board; }

bool BbsSystem::lastread_in_use() const { return ra_system || bbs.lastread_in_use != 0; }

std::expected<BbsSystem, Fatal> load_configuration(const BbsAccess& call) {
  BbsSystem sys;
  if (auto loaded = load_configuration(call, sys); !loaded) return std::unexpected(loaded.error());
  return sys;
}

std::expected<void, Fatal> load_configuration(const BbsAccess& call, BbsSystem& sys) {
  const auto& paths = *call.paths;
  sys.ra_system = call.ra_system;
  sys.generation = call.generation;
  if (call.ra_system) {
    // The extra byte for 2.50 exposes an overlong file, as in detect_host_layout. An older file is
    // simply read up to its known size.
    const size_t want = call.generation == Generation::ra250 ? formats::kRa250ConfigSize + 1
                                                             : formats::kRaConfigSize;
    auto data = read_prefix(paths.find("CONFIG.RA"), want);
    if (!data) data = read_prefix(paths.find(build_bbs_dir(call.system_dir) + "CONFIG.RA"), want);
    if (!data) return std::unexpected(config_ra_missing());
    sys.ra = formats::decode_ra_config(*data);
    if (call.generation == Generation::ra250) {
      auto c = formats::decode_ra250_config(*data);
      // The file changed since start-up looked at it.
      if (!c || !formats::says_ra250(*data))
        return std::unexpected(
            layout_fault(call, Ending::NoConfigRa, "CONFIG.RA is no longer of the 2.50 layout"));
      sys.ra250 = std::move(*c);
      // The older decoder ran over a file of the other layout, so the paths and log fields are
      // replaced with the 2.50 ones. Other 2.50 settings must be read from `ra250`.
      sys.ra.msgbase_dir = sys.ra250.msgbase_dir;
      sys.ra.system_dir = sys.ra250.system_dir;
      sys.ra.log_path = sys.ra250.log_path;
      sys.ra.log_style = sys.ra250.log_style;
    }
    // Entry 0 is the main address. This must come after the decoding, since address() reads the
    // tables just filled.
    auto main = sys.address(0);
    sys.bbs_zone = main.zone;
    sys.bbs_net = main.net;
    sys.bbs_node = main.node;
  } else {
    auto data = read_prefix(paths.find("CONFIG.BBS"), formats::kBbsConfigSize);
    if (!data)
      return std::unexpected(Fatal{Ending::NoConfigBbs, "Can't find CONFIG.BBS file...", false});
    formats::decode_bbs_config(*data, sys.bbs);
    sys.bbs_zone = sys.bbs.zone;
    sys.bbs_net = sys.bbs.net;
    sys.bbs_node = sys.bbs.node;
  }
  return {};
}

std::expected<void, Fatal> load_area_definitions(const BbsAccess& call, const BbsSystem& sys,
                                                 AreaTable& areas) {
  clear_names(areas);
  if (!sys.ra_system) {
    for (int n = 1; n <= kAreaCount; ++n) {
      // CONFIG.BBS numbers its records from 0 and the table its areas from 1: record 0 is area 1,
      // record 199 is area 200.
      const auto& rec = sys.bbs.areas[static_cast<size_t>(n - 1)];
      auto& e = areas[static_cast<size_t>(n)];
      e.name = first_chars(rec.name, kAreaNameMax);
      e.kind = rec.kind;
      e.read_level = rec.read_level;
      e.read_flags = rec.read_flags;
    }
    return {};
  }
  auto host = find_first(*call.paths, {"MESSAGES.RA", sys.system_dir() + "MESSAGES.RA"});
  std::optional<platform::File> file;
  if (host) {
    if (auto f = platform::File::open_read(*host)) file = std::move(*f);
  }
  if (!file)
    return std::unexpected(Fatal{Ending::NoMessagesRa, "Can't open MESSAGES.RA...", false});
  const uint64_t size = file->size().value_or(0);
  if (sys.generation == Generation::ra250) {
    if (size % formats::kRa250MessageAreaSize != 0)
      return std::unexpected(
          layout_fault(call, Ending::NoMessagesRa,
                       "MESSAGES.RA does not hold 224-byte records (CONFIG.RA 2.50)"));
    load_ra250_areas(*file, size, areas);
    return {};
  }
  // Refused only when the size rules out the older layout and fits the 2.50 one. An older file
  // with a ragged end is still read.
  if (size % formats::kRaMessageAreaSize != 0 && size % formats::kRa250MessageAreaSize == 0)
    return std::unexpected(layout_fault(
        call, Ending::NoMessagesRa, "MESSAGES.RA holds 2.50 records, the configuration is older"));
  for (int n = 1; n <= kAreaCount; ++n) {
    // Zeroed anew for each record, so a last record cut short is filled up with zeros and not with
    // bytes of the one before it.
    std::array<std::byte, formats::kRaMessageAreaSize> buf{};
    auto got = file->read_at(formats::kRaMessageAreaSize * static_cast<size_t>(n - 1), buf);
    auto& e = areas[static_cast<size_t>(n)];
    // A file of fewer than 200 records leaves the areas after its end empty.
    if (!got || *got == 0) {
      e.name.clear();
      e.kind = 0;
      e.read_level = 0;
      e.read_flags = {};
      e.aka = 0;
      continue;
    }
    auto rec = formats::decode_ra_message_area(buf);
    e.name = first_chars(rec->name, kAreaNameMax);
    e.kind = rec->kind;
    e.read_level = rec->read_level;
    e.read_flags = rec->read_flags;
    e.aka = rec->aka;
  }
  return {};
}

void load_area_tags(const BbsAccess& call, const BbsSystem& sys, AreaTable& areas, CtrlZ ctrl_z) {
  // Emptied before the search, so a missing or unreadable AREAS.BBS leaves no tags from an earlier
  // load.
  clear_tags(areas);
  auto host = find_first(
      *call.paths, {"AREAS.BBS", sys.system_dir() + "AREAS.BBS", sys.msgbase_dir() + "AREAS.BBS"});
  if (!host) return;
  auto raw = platform::read_file(*host);
  if (!raw) return;
  apply_area_tags(areas, platform::from_text_mode(bytes_to_text(*raw)), ctrl_z);
}

}  // namespace maildoor::bbsdata
