/*
 * Gets the message file out of a reply packet by running an outside archive program on a private
 * copy. The packet is read under a size cap, its first bytes choose the program, and the program's
 * listing is parsed to find the one member wanted. That member is then unpacked by a second run,
 * and its bytes are returned. Each step that fails ends the work with a reason worded for the
 * report. The scratch directories are local objects, so they last until the function returns.
 */
#include "mkomv/rep_archive.h"

#include <algorithm>

#include "maildoor/bbsdata/bbs_paths.h"
#include "platform/files/dos_file.h"
#include "platform/files/dos_paths.h"
#include "platform/files/scratch_dir.h"

namespace mkomv {
namespace {

// A byte past the end reads as 0, which no signature below looks for, so a short file needs no
// length check and comes out as unknown.
uint8_t at(std::span<const std::byte> b, size_t i) {
  return i < b.size() ? std::to_integer<uint8_t>(b[i]) : 0;
}

std::string trim_right(std::string s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

// Splits at line feeds; a last line without one still counts, and a carriage return stays on the
// line for trim_right to remove.
std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> out;
  size_t from = 0;
  while (from < text.size()) {
    size_t nl = text.find('\n', from);
    if (nl == std::string_view::npos) nl = text.size();
    out.emplace_back(text.substr(from, nl - from));
    from = nl + 1;
  }
  return out;
}

bool same_name(std::string_view a, std::string_view b) {
  return maildoor::bbsdata::ascii_upper(a) == maildoor::bbsdata::ascii_upper(b);
}

// The program lines that list a packet, and that print (or unpack) one member of it.
struct Tool {
  std::string program;
  std::vector<std::string> list;
  std::vector<std::string> extract;  // the member's name follows
  bool to_stdout = true;             // false: unpacked into the current directory
};

// The programs differ in how they hand over a member: unzip and lhasa print it, while arc writes a
// file into its current directory. The unknown kind shares the last return, but
// unpack_message_file refuses it before asking.
Tool tool_for(ArchiveKind k) {
  switch (k) {
    case ArchiveKind::zip:
      return {"unzip", {"-Z1"}, {"-p", "-C"}, true};
    case ArchiveKind::arc:
      return {"arc", {"l"}, {"x"}, false};
    case ArchiveKind::lha:
    case ArchiveKind::unknown:
      break;
  }
  return {"lhasa", {"l"}, {"pq"}, true};
}

// Runs a program with its output into a new file of the scratch directory; the file's bytes, or
// nullopt when it did not end with 0 or wrote more than `cap`.
std::optional<std::vector<std::byte>> run_to_file(platform::Programs& programs, const Tool& tool,
                                                  std::vector<std::string> args,
                                                  const platform::ScratchDir& dir,
                                                  const std::string& out_name, uint64_t cap) {
  auto out = platform::create_new_file(dir / out_name);
  if (!out) return std::nullopt;
  // The program may write one byte more than the cap, so output that is too long shows as such in
  // the read below instead of passing as a complete file cut at the cap.
  platform::ChildStdio stdio{-1, out->fd(), -1, cap + 1};
  auto rc = programs.run(tool.program, args, stdio, dir.path());
  out->close();
  // An exit status other than 0 discards the output even if some was written, so half a member is
  // never taken for a whole one.
  if (!rc || *rc != 0) return std::nullopt;
  auto bytes = platform::read_plain_file(dir / out_name, cap);
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

}  // namespace

ArchiveKind archive_kind(std::span<const std::byte> h) {
  if (at(h, 0) == 'P' && at(h, 1) == 'K' &&
      ((at(h, 2) == 3 && at(h, 3) == 4) || (at(h, 2) == 5 && at(h, 3) == 6)))
    return ArchiveKind::zip;
  // Byte 5 is left open, so both "-lh5-" and "-lz4-" match.
  if (at(h, 2) == '-' && at(h, 3) == 'l' && (at(h, 4) == 'h' || at(h, 4) == 'z') && at(h, 6) == '-')
    return ArchiveKind::lha;
  if (at(h, 0) == 0x1A && at(h, 1) >= 1 && at(h, 1) <= 11) return ArchiveKind::arc;
  return ArchiveKind::unknown;
}

const char* archive_name(ArchiveKind k) {
  switch (k) {
    case ArchiveKind::zip:
      return "zip";
    case ArchiveKind::arc:
      return "arc";
    case ArchiveKind::lha:
      return "lha";
    case ArchiveKind::unknown:
      break;
  }
  return "unknown";
}

// Each program prints its own kind of table, so each kind has its own parser. Text that does not
// look as expected yields few or no names, and the caller then reports that the wanted member is
// missing.
std::vector<std::string> listed_members(ArchiveKind kind, std::string_view listing) {
  std::vector<std::string> names;
  auto lines = lines_of(listing);
  if (kind == ArchiveKind::zip) {
    // unzip -Z1 prints bare names, one a line, so only line ends and blank lines need removing.
    for (auto& l : lines)
      if (!trim_right(l).empty()) names.push_back(trim_right(l));
    return names;
  }
  if (kind == ArchiveKind::arc) {
    // Between the "====" rule under the heading and the "====" rule above the total.
    bool in_table = false;
    for (auto& l : lines) {
      if (l.starts_with("====")) {
        in_table = true;
        continue;
      }
      if (l.starts_with("        ====")) break;
      if (!in_table) continue;
      // The name is the first column and ends at the first blank. A line that begins with a blank
      // gives an empty name and is skipped.
      std::string name = l.substr(0, l.find(' '));
      if (!name.empty()) names.push_back(name);
    }
    return names;
  }
  // lhasa: rows between two rules of dashes; the name starts where the rule's last column does.
  size_t column = std::string::npos;
  for (auto& l : lines) {
    if (l.starts_with("----------")) {
      // The second rule closes the table, so the totals under it are not read as names.
      if (column != std::string::npos) break;
      // For a rule like "---------- ------- --------" the last blank is at 18, so names start at
      // column 19. Taking the position from the rule keeps this working when the columns before it
      // change width.
      column = l.rfind(' ') + 1;
      continue;
    }
    if (column == std::string::npos) continue;
    if (l.size() > column) names.push_back(trim_right(l.substr(column)));
  }
  return names;
}

std::expected<std::vector<std::byte>, std::string> unpack_message_file(const std::string& host_path,
                                                                       std::string_view bbsid,
                                                                       platform::Programs& programs,
                                                                       const UnpackLimits& limits) {
  // The whole packet is held in memory: the kind, the copy and the ratio cap all come from these
  // same bytes, not from a second read of the file.
  auto packet = platform::read_plain_file(host_path, limits.max_packet);
  if (!packet) {
    if (packet.error() == platform::FileError::Corrupt)
      return std::unexpected("not a plain file of at most " + std::to_string(limits.max_packet) +
                             " bytes");
    return std::unexpected(std::string("cannot be read"));
  }
  const ArchiveKind kind = archive_kind(*packet);
  if (kind == ArchiveKind::unknown)
    return std::unexpected(std::string("not a zip, arc or lha archive"));

  auto dir = platform::ScratchDir::create("mkomv-");
  if (!dir) return std::unexpected(std::string("no private directory to unpack in"));
  // The programs read a copy of our own, so the packet cannot change under them.
  {
    auto copy = platform::create_new_file(*dir / "PACKET");
    if (!copy || !copy->write_at(0, *packet))
      return std::unexpected(std::string("cannot be copied"));
  }
  const Tool tool = tool_for(kind);
  std::vector<std::string> list_args = tool.list;
  // The bare name is enough because run_to_file starts the program inside the scratch directory.
  // It also keeps the uploaded file's own name off the command line.
  list_args.push_back("PACKET");
  // A listing over 1 MiB counts as a failure, just like a non-zero exit status.
  auto listing = run_to_file(programs, tool, list_args, *dir, "LISTING", 1u << 20);
  if (!listing) return std::unexpected(std::string("damaged ") + archive_name(kind) + " archive");
  auto names = listed_members(
      kind, std::string_view(reinterpret_cast<const char*>(listing->data()), listing->size()));
  if (names.size() > limits.max_members)
    return std::unexpected("more than " + std::to_string(limits.max_members) + " members");
  const std::string wanted = std::string(bbsid) + ".MSG";
  // The whole listed name must match, so "DIR/SAMPLE.MSG" is not taken for "SAMPLE.MSG". If two
  // names differ only in case, the first one listed is used.
  auto member = std::find_if(names.begin(), names.end(),
                             [&](const std::string& n) { return same_name(n, wanted); });
  if (member == names.end()) return std::unexpected("holds no " + wanted);
  // The name goes to the program as a pattern: one with a wildcard or a path is never asked for.
  if (member->find_first_of("*?[]\\/") != std::string::npos)
    return std::unexpected("the member name " + platform::shown_name(*member) +
                           " is not a plain file name");

  // With the default limits a 100-byte packet may unpack to the floor of 65536 bytes, since 250 *
  // 100 is less. One of 1000 bytes may reach 250000, and one of 100000 bytes stops at 16777216
  // instead of 25000000. The product is made in 64 bits so that it cannot wrap.
  const uint64_t cap =
      std::min(limits.max_message_file,
               std::max(limits.floor_message_file, uint64_t{limits.max_ratio} * packet->size()));
  std::vector<std::string> args = tool.extract;
  args.push_back("PACKET");
  // The name is passed as the archive spells it, not as wanted does, because the match above
  // ignored case.
  args.push_back(*member);
  std::optional<std::vector<std::byte>> message;
  if (tool.to_stdout) {
    message = run_to_file(programs, tool, args, *dir, "MESSAGE", cap);
  } else {
    // arc unpacks into a second, empty directory, so what it writes cannot replace PACKET or
    // LISTING. Since it runs there, it needs the packet's path and not just its name.
    auto out = platform::ScratchDir::create("mkomv-x-");
    if (out) {
      platform::ChildStdio stdio{-1, -1, -1, cap + 1};
      std::vector<std::string> here = tool.extract;
      here.push_back(*dir / "PACKET");
      here.push_back(*member);
      auto rc = programs.run(tool.program, here, stdio, out->path());
      if (rc && *rc == 0) {
        // The unpacked file is held to the same cap; if it is missing or too large, message stays
        // empty and the refusal below follows.
        auto bytes = platform::read_plain_file(*out / *member, cap);
        if (bytes) message = std::move(*bytes);
      }
    }
  }
  if (!message)
    return std::unexpected(wanted + " does not unpack to at most " + std::to_string(cap) +
                           " bytes of a plain file");
  return std::move(*message);
}

}  // namespace mkomv
