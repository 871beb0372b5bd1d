/*
 * Turns the text of DVNSETUP.CFG into SetupSettings. read_setup_file finds and reads the file,
 * apply_setup_lines cuts the text into pieces, and apply_line changes a setting when a piece
 * begins with a keyword. finish_setup then derives the final forms from the raw values. It has to
 * run after the last line and before name_netmail_area, because it may replace the NetMail board.
 */
#include "maildoor/bbsdata/setup_file.h"

#include <optional>

#include "maildoor/bbsdata/bbs_paths.h"
#include "platform/files/dos_file.h"

namespace maildoor::bbsdata {
namespace {

constexpr size_t kSetupLineMax = 79;

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Compares the first n characters from column one, so a leading blank or ';' prevents a match.
// Where n takes in a keyword's trailing blank, as in "Point ", a tab in its place does not match.
bool starts_with_nocase(std::string_view line, std::string_view keyword, size_t n) {
  if (line.size() < n) return false;
  return ascii_upper(line.substr(0, n)) == ascii_upper(keyword.substr(0, n));
}

// Reads a value the way "%s <conversion>" does: the first word is skipped, then the value.
class ValueScan {
 public:
  // For "Limit 500" the position ends on the 5. Without a second word it ends at the end of the
  // line, and word() and number() return nullopt.
  explicit ValueScan(std::string_view line) : line_(line) {
    skip_space();
    while (pos_ < line_.size() && !is_space(line_[pos_])) ++pos_;
    skip_space();
  }

  // "%s" and "%Ns": the next word, cut to `max` characters.
  std::optional<std::string> word(size_t max = std::string::npos) {
    size_t start = pos_;
    while (pos_ < line_.size() && !is_space(line_[pos_]) && pos_ - start < max) ++pos_;
    if (pos_ == start) return std::nullopt;
    return std::string(line_.substr(start, pos_ - start));
  }

  // "%d" and "%u" into a 16-bit field: a decimal number with an optional sign, kept modulo 2^16.
  std::optional<uint16_t> number() {
    size_t i = pos_;
    bool negative = false;
    if (i < line_.size() && (line_[i] == '-' || line_[i] == '+')) negative = line_[i++] == '-';
    size_t digits = i;
    uint32_t v = 0;
    // Masking at each digit keeps the sum from overflowing 32 bits however long the number is, and
    // gives the same result as one reduction at the end: 65537 becomes 1.
    while (i < line_.size() && line_[i] >= '0' && line_[i] <= '9')
      v = (v * 10 + static_cast<uint32_t>(line_[i++] - '0')) & 0xFFFF;
    if (i == digits) return std::nullopt;
    pos_ = i;
    return static_cast<uint16_t>(negative ? (0x10000 - v) & 0xFFFF : v);
  }

 private:
  void skip_space() {
    while (pos_ < line_.size() && is_space(line_[pos_])) ++pos_;
  }
  std::string_view line_;
  size_t pos_ = 0;
};

// Keeps the 16 bits and reads them as signed: 40000 is stored as -25536. Without a value the field
// is left as it was.
void set_signed(int16_t& field, std::optional<uint16_t> v) {
  if (v) field = static_cast<int16_t>(*v);
}

void set_text(std::string& field, std::optional<std::string> v) {
  if (v) field = std::move(*v);
}

// Takes off at most three characters, one a pass: a backslash in each pass, a line end only in the
// first two. "C:\DVN\" becomes "C:\DVN".
void trim_indir(std::string& v) {
  for (int pass = 0; pass < 3; ++pass) {
    if (v.empty()) return;
    char c = v.back();
    if (c == '\\' || (pass < 2 && (c == '\n' || c == '\r'))) v.pop_back();
  }
}

void apply_line(SetupSettings& s, std::string_view line, CallerTalk& out) {
  auto is = [&](std::string_view kw, size_t n) { return starts_with_nocase(line, kw, n); };
  ValueScan scan(line);
  if (is("NoBuff", 6)) {
    s.NoBuff = true;
  } else if (is("NoBREAK", 7)) {
    s.NoBREAK = true;
  } else if (is("DEFER", 5)) {
    // DEFER implies NoLogOff, whether or not the file has a line for that too.
    s.DEFER = true;
    s.NoLogOff = true;
  } else if (is("NoLogOff", 8)) {
    s.NoLogOff = true;
  } else if (is("NoBeep", 5)) {
    s.NoBeep = true;
  } else if (is("ShowBar", 7)) {
    s.ShowBar = true;
  } else if (is("SHOWFILES", 9)) {
    s.SHOWFILES = true;
  } else if (is("Show Pids", 9)) {
    s.ShowPids = true;
  } else if (is("New Only", 8)) {
    s.NewOnly = true;
  } else if (is("MKOMV", 5)) {
    s.MKOMV = true;
  } else if (is("BBSID ", 6)) {
    // Seven characters are the most that fit, since finish_setup adds an eighth. A wildcard
    // empties the setting, even one made by an earlier line, and leads to the missing-ID warning.
    if (auto v = scan.word(7)) {
      s.BBSID = *v;
      if (s.BBSID.find_first_of("*?") != std::string::npos) s.BBSID.clear();
    }
  } else if (is("Include ", 8)) {
    set_text(s.Include, scan.word(12));
  } else if (is("PointNet ", 9)) {
    set_signed(s.PointNet, scan.number());
  } else if (is("Point ", 6)) {
    // A Point line fixes the point; without a number it stays as it was, or 0.
    if (!s.Point) s.Point = 0;
    set_signed(*s.Point, scan.number());
  } else if (is("NetMail ", 8)) {
    if (auto v = scan.number()) {
      // Both fields change together: NetMail shows that the setup named a board, while
      // netmail_board replaces the number taken from the BBS configuration.
      s.NetMail = static_cast<int16_t>(*v);
      s.netmail_board = s.NetMail;
    }
  } else if (is("SysOpOut ", 9)) {
    set_text(s.SysOpOut, scan.word());
  } else if (is("InDir ", 6)) {
    if (auto v = scan.word()) {
      if (v->size() > kInDirMax) {
        out.local_print("*WARNING* InDir is longer than 64 characters and has been cut\r\n");
        v->resize(kInDirMax);
      }
      s.InDir = *v;
      trim_indir(s.InDir);
    }
  } else if (is("Limit ", 6)) {
    set_signed(s.Limit, scan.number());
  } else if (is("OutPath ", 8)) {
    set_text(s.OutPath, scan.word());
  } else if (is("LockBaud ", 9)) {
    if (auto v = scan.number()) s.LockBaud = *v;
  } else if (is("QWK", 3)) {
    s.QWK = true;
  }
}

}  // namespace

void apply_setup_lines(SetupSettings& s, std::string_view text, CallerTalk& out) {
  size_t i = 0;
  while (i < text.size()) {
    size_t nl = text.find('\n', i);
    size_t end = nl == std::string_view::npos ? text.size() : nl + 1;
    // An overlong line is not dropped but split: one of 100 characters gives pieces of 79 and 21,
    // and the second is matched against the keywords like a line of its own.
    if (end - i > kSetupLineMax) end = i + kSetupLineMax;
    apply_line(s, text.substr(i, end - i), out);
    i = end;
  }
}

void finish_setup(SetupSettings& s, bool ra_system, CallerTalk& out) {
  if (!s.SysOpOut.empty() && s.SysOpOut.back() != '\\') s.SysOpOut.push_back('\\');
  if (s.BBSID.empty()) {
    out.send_text("\n\r");
    out.send_text("*WARNING* BBS ID Missing\a\r\n");
  } else {
    // "hub.x" is cut to "hub", which gives the QWK name "HUB" and the BBSID "hub____1". The QWK
    // name must be copied before the padding goes on.
    s.BBSID = s.BBSID.substr(0, s.BBSID.find('.'));
    s.qwk_bbsid = s.BBSID;
    for (char& c : s.qwk_bbsid)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    s.BBSID.resize(7, '_');
    s.BBSID.push_back('1');
  }
  // kNoNetMail still standing means that no line set a board. The replacement, 201, lies above the
  // last area, so name_netmail_area then renames nothing.
  if (ra_system && s.NetMail == kNoNetMail) {
    s.NetMail = kNetMailNone;
    s.netmail_board = kNetMailNone;
    out.send_text("\n\r");
    out.send_text("*WARNING* NetMail Board ID Missing\a\r\n");
  }
}

void name_netmail_area(const SetupSettings& s, AreaTable& areas) {
  if (s.netmail_board < 1 || s.netmail_board > kAreaCount) return;
  auto& e = areas[static_cast<size_t>(s.netmail_board)];
  e.name = "NETMAIL";
  e.tag = "NETMAIL";
}

SetupSettings read_setup_file(const BbsAccess& call, const BbsSystem& sys, AreaTable& areas,
                              CallerTalk& out,
                              const std::function<void(const SetupSettings&)>& lines_read,
                              std::string* unread) {
  SetupSettings s;
  // Set before the search so that the early returns below carry the configured board too.
  s.netmail_board = sys.netmail_board_start();
  const std::string here = "DVNSETUP.CFG";
  const std::string system = sys.system_dir() + "DVNSETUP.CFG";
  auto host = call.paths->find(here);
  std::string_view found = here;
  if (!host && call.ra_system) {
    host = call.paths->find(system);
    found = system;
  }
  if (!host) {
    if (unread) {
      *unread = call.paths->explain(here);
      if (call.ra_system) *unread += "; " + call.paths->explain(system);
    }
    return s;
  }
  auto raw = platform::read_file(*host);
  if (!raw) {
    if (unread) {
      *unread = call.paths->explain(found);
      // The file was found, so explain() may have nothing to say; the host path and the read error
      // then serve as the reason.
      if (unread->empty())
        *unread = std::string(found) + ": " + *host + ": " + platform::describe(raw.error());
    }
    return s;
  }
  apply_setup_lines(s, platform::from_text_mode(bytes_to_text(*raw)), out);
  if (lines_read) lines_read(s);
  finish_setup(s, call.ra_system, out);
  name_netmail_area(s, areas);
  return s;
}

}  // namespace maildoor::bbsdata
