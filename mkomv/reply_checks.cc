/*
 * Turns one parsed reply into a message ready to post, or into the reason it is refused.
 * check_reply settles the area and the writer's rights first, then the sender, privacy and
 * addressee, and builds the text last. The reply's lines go through clean_lines before anything is
 * added, because cleaning would also drop or disarm the address, tear and origin lines that
 * check_reply writes itself. The digest is taken in between, from the cleaned text without those
 * additions.
 */
#include "mkomv/reply_checks.h"

#include <charconv>
#include <optional>

#include "maildoor/bbsdata/bbs_paths.h"
#include "mkomv/once_only.h"

namespace mkomv {
namespace {

using maildoor::bbsdata::ascii_upper;

bool starts_nocase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && ascii_upper(s.substr(0, prefix.size())) == prefix;
}

std::string cut(std::string s, size_t n) {
  if (s.size() > n) s.resize(n);
  return s;
}

std::string trimmed(std::string_view s) {
  size_t a = s.find_first_not_of(' ');
  if (a == std::string_view::npos) return {};
  size_t b = s.find_last_not_of(' ');
  return std::string(s.substr(a, b - a + 1));
}

// Reads the digits at `at` and moves `at` past them; on failure `at` stays where it was.
// from_chars takes no leading blank or sign, and a value too large for 32 bits is a failure, not a
// wrapped number.
std::optional<uint32_t> number_at(std::string_view s, size_t& at) {
  uint32_t v = 0;
  auto [p, ec] = std::from_chars(s.data() + at, s.data() + s.size(), v);
  if (ec != std::errc{} || p == s.data() + at) return std::nullopt;
  at = static_cast<size_t>(p - s.data());
  return v;
}

// "zone:net/node" (a ".point" is allowed and not kept), the whole of `s` but blanks.
std::optional<formats::FidoAddress> parse_address(std::string_view s) {
  // "2:280/464.5" gives 2:280/464. Each separator is read only after a test that the text has not
  // ended.
  std::string t = trimmed(s);
  size_t at = 0;
  auto zone = number_at(t, at);
  if (!zone || at >= t.size() || t[at++] != ':') return std::nullopt;
  auto net = number_at(t, at);
  if (!net || at >= t.size() || t[at++] != '/') return std::nullopt;
  auto node = number_at(t, at);
  if (!node) return std::nullopt;
  if (at < t.size() && t[at] == '.') {
    ++at;
    if (!number_at(t, at)) return std::nullopt;
  }
  // Anything left over refuses the address, so "1:2/3 hello" stays ordinary text. The parts are
  // read as 32 bits and limited here, so that 65537 is refused and not narrowed to 1.
  if (at != t.size() || *zone > 0xFFFF || *net > 0xFFFF || *node > 0xFFFF) return std::nullopt;
  return formats::FidoAddress{static_cast<uint16_t>(*zone), static_cast<uint16_t>(*net),
                              static_cast<uint16_t>(*node)};
}

std::string address_text(const formats::FidoAddress& a) {
  return std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node);
}

bool same_name(std::string_view a, std::string_view b) { return ascii_upper(a) == ascii_upper(b); }

// A header field without the control characters a reader's screen would act upon.
std::string without_controls(std::string_view s) {
  std::string out;
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) out.push_back(c);
  return out;
}

}  // namespace

std::vector<std::string> clean_lines(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const std::string& raw : lines) {
    // Tested on the raw line: once the control characters are gone, a ^A line would look like
    // ordinary text and be kept.
    if (!raw.empty() && raw[0] == '\x01') continue;
    std::string l;
    // The cast keeps bytes from 0x80 up, which a signed char would make negative. A stray CR goes
    // too, so one line here stays one line in the body.
    for (char c : raw)
      if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) l.push_back(c);
    // The keyword is moved out of the first column: "SEEN-BY: 1/2" gets a blank in front and is
    // otherwise unchanged.
    if (starts_nocase(l, "AREA:") || starts_nocase(l, "SEEN-BY:")) {
      l.insert(0, " ");
    } else if (starts_nocase(l, " * ORIGIN:")) {
      l[1] = '+';
    } else if (l == "---" || l.starts_with("--- ")) {
      // "--- x" becomes "-+- x", while a longer rule such as "-----" is left alone.
      l[1] = '+';
    }
    out.push_back(std::move(l));
  }
  while (!out.empty() && trimmed(out.back()).empty()) out.pop_back();
  return out;
}

std::expected<Posting, std::string> check_reply(const Reply& r, const Board& b,
                                                const std::string& date, const std::string& time) {
  const uint16_t n = r.conference;
  // The range is tested before areas[n] is read, so a wild conference number never indexes the
  // table.
  if (n < 1 || n > maildoor::bbsdata::kAreaCount || !b.areas[n].exists())
    return std::unexpected("conference " + std::to_string(n) + " is no area of this board");
  const auto& area = b.areas[n];
  const formats::AreaPostingRules& rules = b.rules[n];
  const std::string where = "area " + std::to_string(n) + " (" + area.tag + ")";
  if (rules.kinds == formats::kKindsReadOnly) return std::unexpected(where + " is read-only");
  if (!formats::may_write(rules, b.writer))
    return std::unexpected("the caller may not write in " + where);

  Posting p;
  p.area_tag = area.tag;
  formats::HudsonHeader& h = p.header;
  h.board = static_cast<uint8_t>(n);
  // The writer's own name; the handle where the area asks for it, or allows it and the reply
  // was signed with it.
  std::string from = b.caller_name;
  // The reply's From is never copied into the header; where aliases are allowed, it can only
  // choose between the caller's name and handle.
  if (!b.writer.handle.empty() &&
      (rules.force_handle || (rules.aliases && same_name(trimmed(r.from), b.writer.handle))))
    from = b.writer.handle;
  h.from_name = cut(from, formats::kHudsonNameCapacity);

  bool is_private = r.is_private || rules.kinds == formats::kKindsPrivate;
  if (is_private && rules.kinds == formats::kKindsPublic)
    return std::unexpected("private messages are not allowed in " + where);
  std::string to = trimmed(without_controls(r.to));
  std::vector<std::string> lines = clean_lines(r.lines);

  const formats::AreaType type = rules.area_type();
  // An index past the list falls back to the main address, and an empty list to a default address.
  formats::FidoAddress ours = rules.aka < b.addresses.size()
                                  ? b.addresses[rules.aka]
                                  : (b.addresses.empty() ? formats::FidoAddress{} : b.addresses[0]);
  std::optional<formats::FidoAddress> dest;
  if (type == formats::AreaType::netmail) {
    // The address rides on the To ("Name@1:2/3") or on a first line of its own.
    if (size_t at = to.rfind('@'); at != std::string::npos) {
      // The last "@" counts, as the name may hold one itself. If no address follows it, To stays
      // whole and the first text line is tried.
      dest = parse_address(to.substr(at + 1));
      if (dest) to = trimmed(to.substr(0, at));
    }
    if (!dest && !lines.empty()) {
      std::string first = trimmed(lines.front());
      if (starts_nocase(first, "TO:")) first = trimmed(first.substr(3));
      dest = parse_address(first);
      if (dest) lines.erase(lines.begin());
    }
    if (!dest) return std::unexpected("a netmail reply in " + where + " names no address");
  }
  // Checked after the address is cut off, as "@1:2/3" leaves an empty name, and before an empty To
  // is turned into "All".
  if (is_private && (to.empty() || same_name(to, "All")))
    return std::unexpected("a private reply to nobody in " + where);
  if (to.empty()) to = "All";
  h.to_name = cut(to, formats::kHudsonNameCapacity);
  h.subject = cut(trimmed(without_controls(r.subject)), 72);
  h.post_date = date;
  h.post_time = time;
  h.reply_to = r.reference;

  std::string body;
  for (const std::string& l : lines) body += l + "\r";
  if (trimmed(body).find_first_not_of('\r') == std::string::npos)
    return std::unexpected(std::string("an empty message"));
  // Date, time, tear and origin are not passed in, so the same reply sent on another day gives the
  // digest the same input.
  p.digest = reply_digest(h.board, h.from_name, h.to_name, h.subject, is_private, body);

  std::string text;
  h.orig_zone = static_cast<uint8_t>(ours.zone);
  // The cast keeps the 16 bits: net 40000 is stored as -25536.
  h.orig_net = static_cast<int16_t>(ours.net);
  h.orig_node = static_cast<int16_t>(ours.node);
  h.attributes = 0x40;  // entered here
  if (is_private) h.attributes |= formats::kHudsonPrivate;
  if (type == formats::AreaType::netmail) {
    // `dest` holds a value here, since a netmail reply without an address was refused above.
    h.dest_zone = static_cast<uint8_t>(dest->zone);
    h.dest_net = static_cast<int16_t>(dest->net);
    h.dest_node = static_cast<int16_t>(dest->node);
    h.attributes |= 0x04 | 0x02;  // netmail, not yet sent
    // The destination comes first: "INTL 1:2/3 2:280/464" goes from 2:280/464 to 1:2/3.
    text = "\x01INTL " + address_text(*dest) + " " + address_text(ours) + "\r" + body;
    p.list = ExportList::netmail;
  } else if (type == formats::AreaType::echomail) {
    h.attributes |= 0x20;  // echomail, not yet sent
    const std::string origin = rules.origin.empty() ? b.bbs_name : rules.origin;
    // The body already ends with a CR, so the extra one leaves an empty line before the tear.
    text = body + "\r--- " + b.tear + "\r * Origin: " + origin + " (" + address_text(ours) + ")\r";
    p.list = ExportList::echomail;
  } else {
    text = body;
  }
  // Measured with the added lines included; exactly kMaxTextBytes still passes.
  if (text.size() > kMaxTextBytes)
    return std::unexpected("a text of " + std::to_string(text.size()) + " bytes, more than " +
                           std::to_string(kMaxTextBytes));
  p.text = std::move(text);
  return p;
}

}  // namespace mkomv
