/*
 * Builds a sample BBS in two steps. make_system turns options and a seed into a System in memory,
 * and write_system encodes that description into files under one folder, in the RemoteAccess,
 * RemoteAccess 2.50 or plain layout. The order of users ties the parts together: the caller is an
 * index into that list, and the user and last-read files follow it record by record. Content made
 * by other generators travels as extra writers, which are prepared in make_system but run at the
 * end of write_system. The first failed write ends the work with an error text, and files written
 * before it stay on disk.
 */
#include "tools/sample_system.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>

#include "formats/bbs_users.h"
#include "formats/ra250.h"
#include "platform/files/dos_file.h"
#include "tools/sample_files.h"
#include "tools/sample_messages.h"

namespace sample {
namespace {

namespace fs = std::filesystem;

constexpr std::array<const char*, 12> kFirst = {"John", "Mary", "Peter", "Anne", "Karl", "Ilse",
                                                "Tom",  "Rita", "Hugo",  "Vera", "Olaf", "Nina"};
constexpr std::array<const char*, 12> kLast = {"Smith",  "Jones", "Berg",   "Novak",
                                               "Moreau", "Costa", "Lund",   "Weber",
                                               "Price",  "Dahl",  "Keller", "Ruiz"};
constexpr std::array<const char*, 10> kTopics = {"General", "Fidonet", "Programming", "Hardware",
                                                 "Games",   "Sysops",  "Amiga",       "Music",
                                                 "Sales",   "Chat"};

std::string name_of(std::mt19937& rng) {
  return std::string(kFirst[rng() % kFirst.size()]) + " " + kLast[rng() % kLast.size()];
}

std::expected<void, std::string> put(const std::string& path, std::span<const std::byte> data) {
  if (auto w = platform::write_file_atomic(path, data); !w)
    return std::unexpected("cannot write " + path);
  return {};
}

std::expected<void, std::string> put_text(const std::string& path, const std::string& text) {
  // The converted text has to be a named variable, since put gets just a view of its bytes.
  std::string dos = platform::to_text_mode(text);
  return put(path, std::as_bytes(std::span<const char>(dos.data(), dos.size())));
}

template <typename Records>
std::vector<std::byte> concat(const Records& recs) {
  // Records follow each other without gaps or header, so a record's place in the file is its index
  // times its size.
  std::vector<std::byte> out;
  for (const auto& r : recs) out.insert(out.end(), r.begin(), r.end());
  return out;
}

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

std::pair<std::string, std::string> split_name(const std::string& full) {
  auto sp = full.find(' ');
  // A one-word name gives an empty last name, so the hand-over file still has a line for it.
  if (sp == std::string::npos) return {full, ""};
  return {full.substr(0, sp), full.substr(sp + 1)};
}

std::expected<void, std::string> put_lf_text(const std::string& path, const std::string& text) {
  return put(path, std::as_bytes(std::span<const char>(text.data(), text.size())));
}

// The files whose layouts differ in a RemoteAccess 2.50 system: exitinfo.bbs, USERS.BBS,
// CONFIG.RA and MESSAGES.RA.
std::expected<void, std::string> write_ra250_files(const System& sys, const Layout& l) {
  std::vector<std::array<std::byte, formats::kRa250UserSize>> users;
  for (const auto& u : sys.users) {
    formats::Ra250UserRecord r;
    r.name = u.name;
    // The security level is put straight into the raw record. The SysOp is recognized by name,
    // because in this layout the SysOp's record is not the first.
    formats::put_u16(r.raw, 450, u.name == sys.sysop ? 32000 : sys.security_level);
    r.last_call_date = u.last_call_date;
    r.flags = u.flags;
    r.high_read = u.high_read;
    users.push_back(formats::encode(r));
  }
  formats::Ra250ExitInfo exit_info;
  // The field has 16 bits, so a higher speed is capped: 115200 is stored as 65535.
  formats::put_u16(exit_info.raw, 0, static_cast<uint16_t>(std::min<uint32_t>(sys.baud, 65535)));
  exit_info.user_record_number = static_cast<int16_t>(sys.caller);
  // Decoding the record just encoded gives the exit info the same user data as USERS.BBS. A caller
  // index outside the list leaves the default user.
  if (sys.caller < users.size()) exit_info.user = *formats::decode_ra250_user(users[sys.caller]);
  exit_info.read_thru = exit_info.user.high_read & 0xFFFF;
  const std::string exit_dir = sys.multi_line ? l.node : l.system;
  if (auto w = put(exit_dir + "/exitinfo.bbs", formats::encode(exit_info)); !w) return w;
  if (auto w = put(l.system + "/USERS.BBS", concat(users)); !w) return w;

  formats::Ra250Config c;
  c.version = formats::kRa250Version;
  c.msgbase_dir = sys.unix_paths ? l.msgbase + "/" : "C:\\MSGBASE\\";
  c.system_dir = sys.unix_paths ? l.system + "/" : "C:\\RA\\";
  c.sysop_name = sys.sysop;
  c.system_name = sys.bbs_name;
  c.log_path = sys.unix_paths ? l.system + "/RA.LOG" : "C:\\RA\\RA.LOG";
  c.multi_line = sys.multi_line ? 1 : 0;
  c.log_style = 0;
  std::vector<formats::FidoAddress> addresses = {sys.address};
  addresses.insert(addresses.end(), sys.akas.begin(), sys.akas.end());
  // The main address takes slot 0 and the others follow, up to ten in total. Slots are eight bytes
  // apart, with zone, net and node in the first six, so the zone of slot 1 is at 1186.
  for (size_t k = 0; k < addresses.size() && k < 10; ++k) {
    formats::put_u16(c.raw, 1178 + 8 * k, addresses[k].zone);
    formats::put_u16(c.raw, 1180 + 8 * k, addresses[k].net);
    formats::put_u16(c.raw, 1182 + 8 * k, addresses[k].node);
  }
  if (auto w = put(l.system + "/CONFIG.RA", formats::encode(c)); !w) return w;

  // One record per defined area, newest first: the records name their areas.
  std::vector<std::array<std::byte, formats::kRa250MessageAreaSize>> recs;
  // Walking backwards makes a record's position differ from its area number, so a reader has to go
  // by area_number.
  for (auto a = sys.areas.rbegin(); a != sys.areas.rend(); ++a) {
    formats::Ra250MessageArea m;
    m.area_number = static_cast<uint16_t>(a->number);
    m.name = a->name;
    m.kind = a->kind;
    m.read_level = a->read_level;
    m.read_flags = a->read_flags;
    m.aka = a->aka;
    recs.push_back(formats::encode(m));
  }
  return put(l.system + "/MESSAGES.RA", concat(recs));
}

}  // namespace

System make_system(uint32_t seed, bool ra, bool remote) {
  Options o;
  o.seed = seed;
  o.ra = ra;
  o.remote = remote;
  return make_system(o);
}

System make_system(const Options& o) {
  // One generator serves the whole function, so the order of the draws is part of the result: a
  // new draw in the middle changes what the same seed gives from there on.
  std::mt19937 rng(o.seed);
  System s;
  // The 2.50 kind switches on ra as well, and Unix paths are ignored without it.
  s.ra = o.ra || o.ra250;
  s.ra250 = o.ra250;
  s.unix_paths = o.ra250 && o.unix_paths;
  s.remote = o.remote;
  s.baud = o.baud;
  // Four to nine areas. Later steps count on at least two, as door users get areas 1 and 2 as
  // defaults.
  int area_count = 4 + static_cast<int>(rng() % 6);
  for (int n = 1; n <= area_count; ++n) {
    Area a;
    a.number = n;
    // Area 1 is NetMail and does not use its topic, so the first echo is area 2 with the second
    // topic and the tag FIDONET.
    const char* topic = kTopics[static_cast<size_t>(n - 1) % kTopics.size()];
    a.name = n == 1 ? "NetMail" : std::string(topic) + " Echo";
    a.tag = n == 1 ? "NETMAIL" : upper(topic);
    a.read_level = n == area_count ? 200 : 10;  // one area the caller may not read
    s.areas.push_back(a);
  }
  // The SysOp has to be record 0 while the system is being built; the 2.50 order is made at the
  // very end.
  s.users.push_back(BbsUser{s.sysop, 0, {0xFF, 0xFF, 0xFF, 0xFF}, "01-01-90"});
  int user_count = 2 + static_cast<int>(rng() % 4);
  for (int i = 0; i < user_count; ++i) {
    BbsUser u;
    u.name = name_of(rng);
    u.high_read = static_cast<uint16_t>(rng() % 50);
    // Months 1 to 9 and days 10 to 19 keep both parts at two digits.
    u.last_call_date =
        "0" + std::to_string(1 + rng() % 9) + "-1" + std::to_string(rng() % 10) + "-93";
    s.users.push_back(u);
  }
  // Picks from record 1 up, so the SysOp calls only when the option asks for it.
  s.caller = static_cast<uint16_t>(1 + rng() % static_cast<uint32_t>(user_count));
  if (o.caller_is_sysop) s.caller = 0;
  // This reference stays valid because the user list does not grow from here on.
  BbsUser& caller = s.users[s.caller];
  if (!o.caller.empty()) {
    // The system's SysOp name and record 0 have to change together, as write_ra250_files compares
    // the two.
    if (o.caller_is_sysop) s.sysop = o.caller;
    caller.name = o.caller;
  }
  // The caller's last call was in the summer; mail and uploads since then are new.
  caller.last_call_date = "06-1" + std::to_string(rng() % 10) + "-93";
  const int messages = o.messages < 0 ? 8 * area_count : std::min(o.messages, kMaxMessages);
  // Without a given last_read, a fifth of the base but at least 10 messages are new. For 48
  // messages that is 10, so the last read is 38; for 1000 it is 200, giving 800. A base of 10 or
  // fewer is wholly unread.
  caller.high_read =
      static_cast<uint16_t>(o.last_read >= 0 ? std::min(o.last_read, 65535)
                                             : std::max(0, messages - std::max(messages / 5, 10)));

  // About half of the other callers already use the door.
  int16_t point = 1;
  for (size_t i = 1; i < s.users.size(); ++i) {
    // The caller is added separately below or, as a new caller, left out. A namesake is skipped
    // too, since its record would carry the caller's name and make a new caller look known.
    if (i == s.caller || rng() % 2 == 0 || s.users[i].name == caller.name) continue;
    DoorUser d;
    d.name = s.users[i].name;
    d.point = point++;
    d.default_areas = {1, 2};
    s.door_users.push_back(d);
  }
  if (!o.new_caller) {
    DoorUser d;
    d.name = caller.name;
    // A calling SysOp gets point 0 and uses up no number; other users get rising points from 1.
    d.point = s.caller == 0 ? 0 : point++;
    for (const auto& a : s.areas)
      if (a.read_level <= s.security_level) d.default_areas.push_back(a.number);
    d.options = formats::kOptionNamedMailbags | (o.detail ? formats::kOptionDetail : 0) |
                (o.qwk ? formats::kOptionQwk : 0);
    d.packer = formats::Packer::pkzip;
    d.protocol = formats::Protocol::zmodem;
    s.door_users.push_back(d);
  }
  for (int k = 0; k < o.extra_door_users; ++k) {
    DoorUser d;
    char name[40];
    // The five-digit counter keeps the names apart although first and last names repeat.
    std::snprintf(name, sizeof name, "%s %s %05d", kFirst[rng() % kFirst.size()],
                  kLast[rng() % kLast.size()], k);
    d.name = name;
    d.point = point++;
    if (rng() % 2)
      d.default_areas = {1 + static_cast<int>(rng() % static_cast<uint32_t>(area_count))};
    s.door_users.push_back(d);
  }

  if (o.sysop_out) s.setup_lines.push_back("SysOpOut C:\\OUT\\");
  if (o.qwk) s.setup_lines.push_back("QWK");
  // The lines from the options come last, after the default ones and those for the switches.
  s.setup_lines.insert(s.setup_lines.end(), o.setup_lines.begin(), o.setup_lines.end());

  // The messages are generated now and only written later. This has to happen before the rotation
  // below, while the caller index and the list still have the SysOp first.
  if (messages > 0) s.extras.push_back(hudson_base(make_messages(o.seed, s, messages)));
  s.extras.push_back(bulletin(make_bulletin(o.seed, s)));
  s.extras.push_back(file_areas(make_file_areas(o.seed)));
  if (s.ra250) {
    // Record 0 is whoever signed up first; the SysOp's record moves to the end.
    std::rotate(s.users.begin(), s.users.begin() + 1, s.users.end());
    // The index follows the moved records: with four users, caller 2 becomes 1, and a calling
    // SysOp goes from 0 to 3. Door users are known by name and need no change.
    s.caller = static_cast<uint16_t>(s.caller == 0 ? s.users.size() - 1 : s.caller - 1);
  }
  return s;
}

std::expected<Layout, std::string> write_system(const System& sys, const std::string& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  Layout l;
  // Trailing slashes are removed so that the paths built below have no double slash; a root of a
  // single slash is kept.
  l.root = fs::absolute(dir, ec).lexically_normal().string();
  while (l.root.size() > 1 && l.root.back() == '/') l.root.pop_back();
  l.node = l.root + "/NODE1";
  // Without RemoteAccess the system and message-base directories are both the node directory.
  l.system = sys.ra ? l.root + "/RA" : l.node;
  l.msgbase = sys.ra ? l.root + "/MSGBASE" : l.node;
  l.drives = sys.unix_paths ? "" : "C=" + l.root;
  l.ra = sys.unix_paths ? l.system + "/" : sys.ra ? "C:\\RA\\" : "";
  l.files = l.root + "/FILES";
  // DVN is the upload directory a setup without InDir names (\DVN of the node's drive).
  for (const auto& d : {l.node, l.system, l.msgbase, l.files, l.root + "/OUT", l.root + "/DVN"}) {
    // A directory that exists already is no error, so the repeated names of the plain layout and a
    // second run into the same folder are fine.
    fs::create_directories(d, ec);
    if (ec) return std::unexpected("cannot create " + d);
  }

  // The caller's hand-over: DORINFO1.DEF and EXITINFO.BBS.
  const BbsUser none;
  const BbsUser& caller = sys.caller < sys.users.size() ? sys.users[sys.caller] : none;
  auto [sysop_first, sysop_last] = split_name(sys.sysop);
  auto [first, last] = split_name(caller.name);
  // One value per line, and its position gives the meaning, so a line must stay even when its
  // value is empty. A local call is marked by speed 0.
  std::string dorinfo = sys.bbs_name + "\n" + sysop_first + "\n" + sysop_last + "\nCOM1\n" +
                        (sys.remote ? std::to_string(sys.baud) : "0") +
                        (sys.ra250 ? " BAUD-R,N,8,1" : " BAUD,N,8,1") + "\n 0\n" + first + "\n" +
                        last + "\nSample City\n" + (sys.ansi ? "1" : "0") + "\n" +
                        std::to_string(sys.security_level) + "\n" +
                        std::to_string(sys.minutes_left) + "\n";
  if (sys.ra250) {
    if (auto w = put_lf_text(l.node + "/dorinfo1.def", dorinfo); !w)
      return std::unexpected(w.error());
  } else if (auto w = put_text(l.node + "/DORINFO1.DEF", dorinfo); !w) {
    return std::unexpected(w.error());
  }

  std::vector<std::array<std::byte, formats::kBbsUserSize>> users;
  for (const auto& u : sys.users) {
    formats::BbsUserRecord r;
    r.last_call_date = u.last_call_date;
    r.flags = u.flags;
    r.high_read = u.high_read;
    users.push_back(formats::encode(r));
  }
  formats::ExitInfo exit_info;
  exit_info.user_record_number = sys.caller;
  if (sys.caller < users.size()) exit_info.user = *formats::decode_bbs_user(users[sys.caller]);
  exit_info.last_read = caller.high_read;
  if (sys.ra250) {
    if (auto w = write_ra250_files(sys, l); !w) return std::unexpected(w.error());
  } else {
    if (auto w = put(l.node + "/EXITINFO.BBS", formats::encode(exit_info)); !w)
      return std::unexpected(w.error());
    if (auto w = put(l.system + "/USERS.BBS", concat(users)); !w) return std::unexpected(w.error());
  }

  // One record per user in the order of sys.users, so record n belongs to record n of USERS.BBS.
  std::vector<std::array<std::byte, formats::kLastReadSize>> lastread;
  for (const auto& u : sys.users)
    lastread.push_back(formats::encode(formats::uniform_last_read(u.high_read)));
  if (sys.ra || sys.lastread_in_use)
    if (auto w = put(l.msgbase + "/LASTREAD.BBS", concat(lastread)); !w)
      return std::unexpected(w.error());

  // The configuration and the area definitions.
  if (sys.ra250) {
    // Written with the caller's files above.
  } else if (sys.ra) {
    formats::RaConfig c;
    c.msgbase_dir = "C:\\MSGBASE\\";
    c.system_dir = "C:\\RA\\";
    c.log_path = "C:\\RA\\RA.LOG";
    c.log_style = 0;
    formats::set_ra_address(c, 0, sys.address);
    // Slot 0 holds the main address, so the other addresses start at slot 1.
    for (size_t k = 0; k < sys.akas.size(); ++k) formats::set_ra_address(c, k + 1, sys.akas[k]);
    if (auto w = put(l.system + "/CONFIG.RA", formats::encode(c)); !w)
      return std::unexpected(w.error());
    // Here the position is the area number, so undefined areas need a blank record too. Area 5
    // goes to index 4.
    std::vector<std::array<std::byte, formats::kRaMessageAreaSize>> recs(formats::kConfigAreaCount);
    for (auto& r : recs) r = formats::encode(formats::RaMessageArea{});
    for (const auto& a : sys.areas) {
      // Keeps the index below within 0 to 199.
      if (a.number < 1 || a.number > 200) continue;
      formats::RaMessageArea m;
      m.name = a.name;
      m.kind = a.kind;
      m.read_level = a.read_level;
      m.read_flags = a.read_flags;
      m.aka = a.aka;
      recs[static_cast<size_t>(a.number - 1)] = formats::encode(m);
    }
    if (auto w = put(l.system + "/MESSAGES.RA", concat(recs)); !w)
      return std::unexpected(w.error());
  } else {
    formats::BbsConfig c;
    c.zone = sys.address.zone;
    c.net = sys.address.net;
    c.node = sys.address.node;
    c.netmail_board = sys.netmail_board;
    c.lastread_in_use = sys.lastread_in_use ? 1 : 0;
    // The plain layout keeps its areas inside CONFIG.BBS, again by number, with area 1 at index 0.
    for (const auto& a : sys.areas) {
      if (a.number < 1 || a.number > 200) continue;
      auto& r = c.areas[static_cast<size_t>(a.number - 1)];
      r.name = a.name;
      r.kind = a.kind;
      r.read_level = a.read_level;
      r.read_flags = a.read_flags;
    }
    if (auto w = put(l.node + "/CONFIG.BBS", formats::encode(c)); !w)
      return std::unexpected(w.error());
  }
  std::string areas_bbs = "!Origin: " + sys.bbs_name + "\n";
  for (const auto& a : sys.areas)
    if (!a.tag.empty()) areas_bbs += std::to_string(a.number) + " " + a.tag + "\n";
  if (auto w = put_text(l.system + "/AREAS.BBS", areas_bbs); !w) return std::unexpected(w.error());

  // The door's own files.
  std::string setup;
  // Without a drive map \DVN would be the root's; the upload directory is named as a Unix path.
  if (sys.unix_paths) setup += "InDir " + l.root + "/DVN\n";
  for (const auto& line : sys.setup_lines) setup += line + "\n";
  if (auto w = put_text(l.system + "/DVNSETUP.CFG", setup); !w) return std::unexpected(w.error());
  if (sys.door_file) {
    std::vector<formats::DoorUserRecord> recs;
    for (const auto& d : sys.door_users) {
      auto r = formats::new_door_user(upper(d.name));
      r.point = d.point;
      r.options = d.options;
      formats::set_packer(r, d.packer);
      formats::set_protocol(r, d.protocol);
      // The marker is set only along with saved areas, so a user without saved defaults stays
      // distinct.
      if (!d.default_areas.empty()) {
        formats::set_defaults_marker(r);
        for (int a : d.default_areas) formats::set_default_area(r, a, true);
      }
      recs.push_back(r);
    }
    // Sorts by the name bytes as they are stored in the file, so points and options do not affect
    // the order.
    std::sort(recs.begin(), recs.end(), [](const auto& a, const auto& b) {
      auto ka = formats::encode(a), kb = formats::encode(b);
      return std::lexicographical_compare(ka.begin(), ka.begin() + formats::kDoorUserNameSize,
                                          kb.begin(), kb.begin() + formats::kDoorUserNameSize);
    });
    std::vector<std::array<std::byte, formats::kDoorUserSize>> out;
    // The sentinels are added after the sort, which keeps them at the two ends whatever the names
    // are.
    out.push_back(formats::door_user_sentinel(std::byte{0x00}));
    for (const auto& r : recs) out.push_back(formats::encode(r));
    out.push_back(formats::door_user_sentinel(std::byte{0xFF}));
    if (auto w = put(l.system + "/DVN_CONF.SYS", concat(out)); !w)
      return std::unexpected(w.error());
  }

  // The extra writers run last because they need the finished layout and its directories; the
  // first error stops the rest.
  for (const auto& extra : sys.extras)
    if (auto w = extra(sys, l); !w) return std::unexpected(w.error());
  return l;
}

}  // namespace sample
