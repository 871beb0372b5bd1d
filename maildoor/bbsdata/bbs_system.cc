#include "maildoor/bbsdata/bbs_system.h"

#include <vector>

#include "maildoor/bbsdata/bbs_paths.h"

namespace bbsdata {
namespace {

// The first `n` bytes of a file (fewer when it is shorter), or nullopt when it will not open.
std::optional<std::vector<std::byte>> read_prefix(const std::optional<std::string>& host,
                                                  size_t n) {
  if (!host) return std::nullopt;
  auto f = platform::File::open_read(*host);
  if (!f) return std::nullopt;
  std::vector<std::byte> buf(n);
  auto got = f->read_at(0, buf);
  if (!got) return std::nullopt;
  buf.resize(*got);
  return buf;
}

std::string first_chars(const std::string& s, size_t n) {
  return s.substr(0, std::min(s.size(), n));
}

}  // namespace

std::string BbsSystem::system_dir() const { return build_bbs_dir(ra_system ? ra.system_dir : ""); }

std::string BbsSystem::msgbase_dir() const {
  return build_bbs_dir(ra_system ? ra.msgbase_dir : "");
}

formats::FidoAddress BbsSystem::address(size_t k) const {
  return ra_system ? formats::ra_address(ra, k) : formats::FidoAddress{};
}

int BbsSystem::netmail_board_start() const { return ra_system ? 0 : bbs.netmail_board; }

bool BbsSystem::lastread_in_use() const { return ra_system || bbs.lastread_in_use != 0; }

std::expected<BbsSystem, Fatal> load_configuration(const CallSetting& call) {
  const auto& paths = *call.paths;
  BbsSystem sys;
  sys.ra_system = call.ra_system;
  if (call.ra_system) {
    auto data = read_prefix(paths.find("CONFIG.RA"), formats::kRaConfigSize);
    if (!data)
      data = read_prefix(paths.find(build_bbs_dir(call.system_dir) + "CONFIG.RA"),
                         formats::kRaConfigSize);
    if (!data) return std::unexpected(Fatal{kExitConfigRa, "Can't find CONFIG.RA file...", false});
    sys.ra = formats::decode_ra_config(*data);
    auto main = formats::ra_address(sys.ra, 0);
    sys.bbs_zone = main.zone;
    sys.bbs_net = main.net;
    sys.bbs_node = main.node;
  } else {
    auto data = read_prefix(paths.find("CONFIG.BBS"), formats::kBbsConfigSize);
    if (!data)
      return std::unexpected(Fatal{kExitConfigBbs, "Can't find CONFIG.BBS file...", false});
    sys.bbs = formats::decode_bbs_config(*data);
    sys.bbs_zone = sys.bbs.zone;
    sys.bbs_net = sys.bbs.net;
    sys.bbs_node = sys.bbs.node;
  }
  return sys;
}

std::expected<void, Fatal> load_area_definitions(const CallSetting& call, const BbsSystem& sys,
                                                 AreaTable& areas) {
  clear_names(areas);
  if (!sys.ra_system) {
    for (int n = 1; n <= kAreaCount; ++n) {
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
  if (!file) return std::unexpected(Fatal{kExitMessagesRa, "Can't open MESSAGES.RA...", false});
  for (int n = 1; n <= kAreaCount; ++n) {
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

void load_area_tags(const CallSetting& call, const BbsSystem& sys, AreaTable& areas) {
  clear_tags(areas);
  auto host = find_first(
      *call.paths, {"AREAS.BBS", sys.system_dir() + "AREAS.BBS", sys.msgbase_dir() + "AREAS.BBS"});
  if (!host) return;
  auto raw = platform::read_file(*host);
  if (!raw) return;
  apply_area_tags(areas, platform::from_text_mode(bytes_to_text(*raw)));
}

}  // namespace bbsdata
