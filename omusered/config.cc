/*
 * Gathers what the editor needs to know of the BBS: its directories and a table with a name and a
 * tag for each message area. load_bbs_config first decides between RemoteAccess and CONFIG.BBS and
 * takes the area names from there. The tags then come from AREAS.BBS, and complete_areas fills a
 * missing name or tag from its partner. The order matters, because the directories read from
 * CONFIG.RA say where to look for the later files. A missing main file is returned as a
 * ConfigFailure with a code and a text, while a missing AREAS.BBS is accepted.
 */
#include "omusered/config.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "formats/bbs_config.h"
#include "formats/bytes.h"
#include "formats/ra250.h"

namespace omusered {
namespace {

constexpr size_t kRaValueMax = 65;

// Up to `size` bytes from the start of a file; the decoders take a shorter file as zero beyond
// its end.
std::expected<std::vector<std::byte>, platform::FileError> read_prefix(
    const std::optional<std::string>& host, size_t size) {
  // A file that was not found takes the same error path as one that cannot be opened.
  if (!host) return std::unexpected(platform::FileError::NotFound);
  auto file = platform::File::open_read(*host);
  if (!file) return std::unexpected(file.error());
  std::vector<std::byte> buf(size);
  size_t got = 0;
  // One read may bring fewer bytes than asked for, so reading goes on until the buffer is full or
  // a read of 0 bytes marks the end of the file.
  while (got < size) {
    auto n = file->read_at(got, std::span(buf).subspan(got));
    if (!n) return std::unexpected(n.error());
    if (*n == 0) break;
    got += *n;
  }
  // The size of the result tells the caller how much the file really held.
  buf.resize(got);
  return buf;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The names of a RemoteAccess 2.50 MESSAGES.RA, whose records name their areas in any order;
// areas no record names stay without a name.
std::expected<void, ConfigFailure> read_ra250_areas(platform::File& file, AreaTable& areas) {
  auto size = file.size();
  // The size must be a whole number of records: 448 bytes hold two, 450 are refused. An empty file
  // passes and names no area.
  if (!size || *size % formats::kRa250MessageAreaSize != 0)
    return std::unexpected(
        ConfigFailure{84, "MESSAGES.RA does not hold 224-byte records (CONFIG.RA 2.50)"});
  std::array<std::byte, formats::kRa250MessageAreaSize> rec;
  for (uint64_t off = 0; off + rec.size() <= *size; off += rec.size()) {
    auto got = file.read_at(off, rec);
    if (!got || *got < rec.size()) break;
    auto area = formats::decode_ra250_message_area(rec);
    // The number inside the record picks the slot, not its position in the file. Numbers outside
    // the table are passed over, and of two records with the same number the later one wins.
    if (area->area_number >= 1 && area->area_number <= kAreaCount)
      areas.name[area->area_number] = area->name.substr(0, kNameSize);
  }
  return {};
}

}  // namespace

// Makes a directory ready to have a file name put straight after it: "C:\RA" becomes "C:\RA\". An
// empty value becomes "\", the root of the current drive.
std::string bbs_directory(std::string_view stored) {
  std::string dir(stored);
  if (dir.empty() || (dir.back() != '\\' && dir.back() != '/')) dir.push_back('\\');
  return dir;
}

// Looks in the current directory first and only then in `dir`, which must already end in a
// separator because the name is joined to it as it is.
std::optional<std::string> find_bbs_file(const platform::DosPaths& paths, std::string_view name,
                                         std::optional<std::string_view> dir) {
  if (auto here = paths.find(name)) return here;
  if (!dir) return std::nullopt;
  return paths.find(std::string(*dir) + std::string(name));
}

// Takes a number and the word after it from each line, so "  5 GENERAL Talk" gives area 5 the tag
// GENERAL. Lines of another shape are skipped, and a later line for the same area replaces the
// earlier tag.
void read_area_tags(std::string_view text, AreaTable& areas) {
  // DOS text mode ends the file at its first Ctrl-Z.
  text = text.substr(0, text.find('\x1a'));
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;

    size_t i = 0;
    while (i < line.size() && is_blank(line[i])) ++i;
    bool negative = false;
    if (i < line.size() && (line[i] == '-' || line[i] == '+')) negative = line[i++] == '-';
    size_t digits = i;
    long number = 0;
    while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]))) {
      // Digits stop counting once the number is past the table, so a long row of them cannot
      // overflow: with 200 areas, 99999 stays at 999 and is refused below.
      if (number <= kAreaCount) number = number * 10 + (line[i] - '0');
      ++i;
    }
    if (i == digits || negative || number < 1 || number > kAreaCount) continue;
    if (i == line.size() || !is_blank(line[i])) continue;  // "5x" is no area line
    while (i < line.size() && is_blank(line[i])) ++i;
    size_t word = i;
    while (i < line.size() && !is_blank(line[i]) && line[i] != '\r') ++i;
    if (i == word) continue;  // a number with no tag after it names nothing
    areas.tag[static_cast<size_t>(number)] =
        std::string(line.substr(word, std::min(i - word, kTagSize)));
  }
}

// Areas with neither a name nor a tag stay empty, which leaves them recognisable as unused.
void complete_areas(AreaTable& areas) {
  for (size_t a = 0; a <= kAreaCount; ++a) {
    if (areas.tag[a].empty() && !areas.name[a].empty()) {
      areas.tag[a] = areas.name[a];
    } else if (areas.name[a].empty() && !areas.tag[a].empty()) {
      areas.name[a] = areas.tag[a].substr(0, kNameSize);
    }
  }
}

std::expected<EditorConfig, ConfigFailure> load_bbs_config(const platform::DosPaths& paths,
                                                           std::optional<std::string_view> ra) {
  EditorConfig cfg;
  std::optional<std::string> ra_dir;
  if (ra) ra_dir = bbs_directory(ra->substr(0, kRaValueMax));
  // A given `ra` value means RemoteAccess even when it is empty; without one, a CONFIG.RA in the
  // current directory decides.
  cfg.system.remote_access = ra.has_value() || paths.find("CONFIG.RA").has_value();

  if (cfg.system.remote_access) {
    auto host = find_bbs_file(paths, "CONFIG.RA", ra_dir);
    // The one byte more lets a file that is too long show up as 6332 bytes, where it would
    // otherwise look like one of exactly 6331.
    auto raw = read_prefix(host, formats::kRa250ConfigSize + 1);
    if (!raw) return std::unexpected(ConfigFailure{86, "Can't find CONFIG.RA file..."});
    const bool ra250 = formats::says_ra250(*raw);
    if (ra250) {
      auto c = formats::decode_ra250_config(*raw);
      if (!c)
        return std::unexpected(
            ConfigFailure{86, "CONFIG.RA says version 2.50 but is not 6331 bytes"});
      cfg.system.msgbase_dir = bbs_directory(c->msgbase_dir);
      cfg.system.system_dir = bbs_directory(c->system_dir);
    } else {
      formats::RaConfig ra_config = formats::decode_ra_config(*raw);
      cfg.system.msgbase_dir = bbs_directory(ra_config.msgbase_dir);
      cfg.system.system_dir = bbs_directory(ra_config.system_dir);
    }

    auto msg_host = find_bbs_file(paths, "MESSAGES.RA", cfg.system.system_dir);
    auto msg_file = msg_host ? platform::File::open_read(*msg_host)
                             : std::expected<platform::File, platform::FileError>(
                                   std::unexpect, platform::FileError::NotFound);
    if (!msg_file) return std::unexpected(ConfigFailure{84, "Can't open MESSAGES.RA..."});
    if (ra250) {
      if (auto r = read_ra250_areas(*msg_file, cfg.areas); !r) return std::unexpected(r.error());
    }
    std::array<std::byte, formats::kRaMessageAreaSize> rec;
    // In this older layout the position is the area number: record n starts at (n - 1) times the
    // record size. For version 2.50 the loop does not run, as the names are already read.
    for (size_t n = 1; n <= kAreaCount && !ra250; ++n) {
      auto got = msg_file->read_at((n - 1) * rec.size(), rec);
      // A file with fewer than 200 records leaves the areas after its end without a name.
      if (!got || *got < rec.size()) break;
      if (auto area = formats::decode_ra_message_area(rec)) {
        cfg.areas.name[n] = area->name.substr(0, kNameSize);
      }
    }
  } else {
    auto host = paths.find("CONFIG.BBS");
    auto raw = read_prefix(host, formats::kBbsConfigSize);
    if (!raw) return std::unexpected(ConfigFailure{85, "Can't find CONFIG.BBS file..."});
    formats::BbsConfig bbs_config = formats::decode_bbs_config(*raw);
    for (size_t n = 1; n <= kAreaCount; ++n) {
      std::string name = bbs_config.areas[n - 1].name.substr(0, kNameSize);
      // An underscore in a stored name is shown as a space: "Local_Chat" becomes "Local Chat".
      std::replace(name.begin(), name.end(), '_', ' ');
      cfg.areas.name[n] = name;
    }
  }

  // The first AREAS.BBS found is the only one used: current directory, then system directory, then
  // message base directory.
  std::optional<std::string> areas_host = paths.find("AREAS.BBS");
  if (!areas_host) areas_host = paths.find(cfg.system.system_dir + "AREAS.BBS");
  if (!areas_host) areas_host = paths.find(cfg.system.msgbase_dir + "AREAS.BBS");
  if (areas_host) {
    if (auto text = platform::read_file(*areas_host)) {
      std::string raw;
      raw.reserve(text->size());
      for (std::byte c : *text) raw.push_back(static_cast<char>(c));
      read_area_tags(platform::from_text_mode(raw), cfg.areas);
    }
  }
  // Has to come last, when both the names and the tags have been read; earlier, a name would be
  // copied into a tag that AREAS.BBS was still to supply.
  complete_areas(cfg.areas);
  return cfg;
}

}  // namespace omusered
