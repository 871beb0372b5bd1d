/*
 * Takes one reply packet from its archive to messages in the Hudson base. The packet is unpacked,
 * parsed and matched to the board before the base is opened, so a packet refused whole leaves the
 * base untouched. Each post is framed by two writes of the digest store: first the reply's digest
 * with the journal of the planned change, then the digest as posted. A run that dies between them
 * leaves the pending entry from which the next import repairs the base.
 */
#include "mkomv/importer.h"

#include <filesystem>

#include "mkomv/once_only.h"
#include "mkomv/rep_packet.h"
#include "platform/files/dos_file.h"
#include "platform/files/dos_paths.h"
#include "platform/files/scratch_dir.h"

namespace mkomv {
namespace {

// The packet's name as the SysOp's screen and log show it.
std::string base_name(const std::string& path) {
  size_t slash = path.rfind('/');
  return platform::shown_name(slash == std::string::npos ? path : path.substr(slash + 1));
}

// The store lies beside MSGHDR.BBS: base/MSGHDR.BBS gives the directory base, a bare file name the
// current one.
std::string store_path(const ImportSettings& s) {
  const size_t slash = s.header_path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : s.header_path.substr(0, slash);
  return file_in(dir, "MKOMV.DAT");
}

// The store as the file holds it; a missing file is an empty store, a damaged one too (its
// digests are no longer trusted: a re-upload may then post twice, never lose a reply).
DigestStore read_store(const std::string& path, Report& report) {
  auto bytes = platform::read_file(path);
  if (!bytes) return {};
  auto s = decode_digest_store(*bytes);
  if (!s) {
    report.line("MKOMV.DAT is damaged; it is started afresh");
    return {};
  }
  return *s;
}

bool write_store(const std::string& path, const DigestStore& s, const WriteHook& hook) {
  auto ok = platform::write_file_atomic(path, encode(s));
  if (hook) hook();
  return ok.has_value();
}

// Rests on the numbering of Outcome: some_refused (1) against base_failed (6) gives base_failed.
Outcome worse(Outcome a, Outcome b) { return static_cast<int>(b) > static_cast<int>(a) ? b : a; }

}  // namespace

// A dot counts as the extension's only after the last slash, so one in a folder's name is left
// alone. IN/SAMPLE.REP gives IN/SAMPLE.IMP, then .I01 up to .I99, and an empty string when those
// hundred names are taken. The name is looked up, not reserved.
std::string set_aside_name(const std::string& host_path, bool imported) {
  const size_t dot = host_path.rfind('.');
  const size_t slash = host_path.rfind('/');
  std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                         ? host_path.substr(0, dot)
                         : host_path;
  const char letter = imported ? 'I' : 'B';
  std::string first = stem + (imported ? ".IMP" : ".BAD");
  if (!std::filesystem::exists(first)) return first;
  for (int n = 1; n <= 99; ++n) {
    std::string name = stem + "." + letter + (n < 10 ? "0" : "") + std::to_string(n);
    if (!std::filesystem::exists(name)) return name;
  }
  return {};
}

namespace {

// Renames the packet without ever replacing a file; says where it went.
void put_away(const std::string& path, bool imported, Report& report) {
  // Another process can take the name between the lookup and the rename; a false result then asks
  // for a new name, while an error ends the loop at once.
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::string to = set_aside_name(path, imported);
    if (to.empty()) break;
    auto r = platform::rename_no_replace(path, to);
    if (r && *r) {
      report.line(base_name(path) + (imported ? " imported, renamed " : " set aside as ") +
                  base_name(to));
      return;
    }
    if (!r) break;
  }
  report.line(base_name(path) + " could not be renamed; it stays as it is");
}

}  // namespace

// A refused reply does not stop the ones after it, and the packet still ends as imported. A
// failure of the base or the store does stop the run, and leaves the packet under its own name so
// that it can be imported again.
Outcome import_packet(const std::string& host_path, const Board& board,
                      const ImportSettings& settings, platform::Programs& programs,
                      Report& report) {
  const std::string name = base_name(host_path);
  auto refuse = [&](const std::string& why) {
    report.line(name + " refused: " + why);
    if (!settings.dry_run) put_away(host_path, false, report);
    return Outcome::packet_refused;
  };
  auto file = unpack_message_file(host_path, settings.bbsid, programs, settings.limits);
  if (!file) return refuse(file.error());
  auto packet = parse_message_file(*file);
  if (!packet) return refuse(packet.error());
  if (!bbsid_matches(packet->bbsid, settings.bbsid))
    return refuse("it is for the board " + platform::shown_name(packet->bbsid) + ", not " +
                  settings.bbsid);

  const std::string store_file = store_path(settings);
  // Stays empty in a dry run, which therefore takes no lock. Otherwise it lives to the end of the
  // function, so the lock covers the final rename too.
  std::optional<HudsonPoster> poster;
  if (!settings.dry_run) {
    auto opened = HudsonPoster::open(settings.header_path, settings.hook);
    if (!opened) {
      report.line(name + ": the message base cannot be used: " + opened.error());
      return Outcome::base_failed;
    }
    poster = std::move(*opened);
  }
  // Read under the lock: another importer may have just written it.
  DigestStore store = read_store(store_file, report);
  // An earlier run ended between its two writes of the store. If its message had reached the base,
  // the digest is added and the reply counts as posted before; if not, the reply can be posted
  // anew.
  if (poster && store.pending) {
    auto done = poster->recover(store.pending->journal);
    if (!done) {
      report.line(name + ": an earlier import cut short cannot be mended: " + done.error());
      return Outcome::base_failed;
    }
    if (*done) store.add(store.pending->digest);
    store.pending.reset();
    if (!write_store(store_file, store, settings.hook)) {
      report.line(name + ": MKOMV.DAT cannot be written");
      return Outcome::base_failed;
    }
  }

  Outcome outcome = Outcome::posted;
  for (const Reply& r : packet->replies) {
    const std::string which = name + " reply " + std::to_string(r.index);
    auto posting = check_reply(r, board, settings.date, settings.time);
    if (!posting) {
      report.line(which + " refused: " + posting.error());
      outcome = worse(outcome, Outcome::some_refused);
      continue;
    }
    const std::string about = " in area " + std::to_string(posting->header.board) + " (" +
                              posting->area_tag + ") to " +
                              platform::shown_name(posting->header.to_name) + ": " +
                              platform::shown_name(posting->header.subject);
    if (store.contains(posting->digest)) {
      report.line(which + " posted before" + about);
      continue;
    }
    if (settings.dry_run) {
      report.line(which + " would be posted" + about);
      continue;
    }
    // The plan must be stored before the post writes its first byte, because it holds the sizes
    // the base is cut back to.
    auto plan = poster->plan(posting->list);
    if (!plan) {
      report.line(which + " not posted: " + plan.error());
      return worse(outcome, Outcome::base_failed);
    }
    store.pending = PendingPost{posting->digest, *plan};
    if (!write_store(store_file, store, settings.hook)) {
      report.line(which + " not posted: MKOMV.DAT cannot be written");
      return worse(outcome, Outcome::base_failed);
    }
    auto posted = poster->post(posting->header, posting->text, posting->list);
    if (!posted) {
      // Nothing of it stays: the journal takes the base back.
      (void)poster->recover(*plan);
      store.pending.reset();
      write_store(store_file, store, settings.hook);
      report.line(which + " not posted: " + posted.error());
      return worse(outcome, Outcome::base_failed);
    }
    // Both changes go out in the same write, so the file does not pass through a state in which
    // the message is posted but unknown.
    store.pending.reset();
    store.add(posting->digest);
    if (!write_store(store_file, store, settings.hook)) {
      report.line(which + ": MKOMV.DAT cannot be written");
      return worse(outcome, Outcome::base_failed);
    }
    report.line(which + " posted as #" + std::to_string(posted->number) + about);
  }
  if (!settings.dry_run) put_away(host_path, true, report);
  return outcome;
}

}  // namespace mkomv
