/*
 * Writes sample systems into temporary directories and reads the files back, to check that they
 * agree with the in-memory system they came from. Most tests follow one path: make_system builds
 * the system from a seed or options, a test may then alter it, write_system puts it on disk, and
 * the format decoders or plain text searches examine the result. Expected names, record numbers
 * and area counts are mostly taken from the in-memory system, so they follow the generator. The
 * last test instead runs the built command and checks its output, its files and its exit status.
 */
#include "tools/sample_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>

#include "formats/bbs_users.h"
#include "formats/door_user.h"
#include "formats/hudson.h"
#include "formats/ra250.h"
#include "maildoor/bbsdata/test_support.h"
#include "platform/testing/file_bytes.h"
#include "tools/sample_files.h"

namespace {

namespace fs = std::filesystem;
using maildoor::bbsdata::testing::TempTree;

// Maps each file's path relative to the root to its bytes, so that trees under different roots can
// compare equal. Directories are left out, so an empty one makes no difference.
std::map<std::string, std::string> contents(const std::string& root) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    out[fs::relative(e.path(), root).string()] = platform::testing::slurp(e.path());
  }
  return out;
}

// Two systems from seed 7 must match in file names and bytes, which also rules out anything taken
// from the clock or the directory name. Seed 8 need differ in only one file.
TEST(SampleSystem, SameSeedSameFiles) {
  for (bool ra : {false, true}) {
    TempTree a, b, c;
    ASSERT_TRUE(sample::write_system(sample::make_system(7, ra, false), a.root()));
    ASSERT_TRUE(sample::write_system(sample::make_system(7, ra, false), b.root()));
    ASSERT_TRUE(sample::write_system(sample::make_system(8, ra, false), c.root()));
    EXPECT_EQ(contents(a.root()), contents(b.root()));
    EXPECT_NE(contents(a.root()), contents(c.root()));
  }
}

// The first kind spreads its files over NODE1, RA and MSGBASE, while the second keeps the files
// checked here together in NODE1.
TEST(SampleSystem, LayoutOfBothKinds) {
  TempTree t;
  auto ra = sample::write_system(sample::make_system(1, true, true), t.path("ra"));
  ASSERT_TRUE(ra);
  for (const char* f : {"NODE1/DORINFO1.DEF", "NODE1/EXITINFO.BBS", "RA/CONFIG.RA",
                        "RA/MESSAGES.RA", "RA/USERS.BBS", "RA/AREAS.BBS", "RA/DVNSETUP.CFG",
                        "RA/DVN_CONF.SYS", "MSGBASE/LASTREAD.BBS"})
    EXPECT_TRUE(t.exists(std::string("ra/") + f)) << f;
  // The layout gives this directory as the DOS path the door sees, not as the path on the host.
  EXPECT_EQ(ra->ra, "C:\\RA\\");
  auto dorinfo = t.read("ra/NODE1/DORINFO1.DEF");
  std::string text(reinterpret_cast<const char*>(dorinfo.data()), dorinfo.size());
  // The line ends at both sides tie the match to two whole lines in this order.
  EXPECT_NE(text.find("\r\nCOM1\r\n2400 BAUD,N,8,1\r\n"), std::string::npos);

  auto bbs = sample::write_system(sample::make_system(1, false, false), t.path("qbbs"));
  ASSERT_TRUE(bbs);
  for (const char* f : {"DORINFO1.DEF", "EXITINFO.BBS", "CONFIG.BBS", "USERS.BBS", "LASTREAD.BBS",
                        "AREAS.BBS", "DVNSETUP.CFG", "DVN_CONF.SYS"})
    EXPECT_TRUE(t.exists(std::string("qbbs/NODE1/") + f)) << f;
  EXPECT_EQ(bbs->ra, "");
}

TEST(SampleSystem, ExtraWritersRunAfterTheBbsFiles) {
  TempTree t;
  auto sys = sample::make_system(3, false, false);
  // The writer returns an error if CONFIG.BBS is not there yet, so a wrong order shows up as a
  // failed write_system below. It also relies on l.node being a host path.
  sys.extras.push_back(
      [](const sample::System&, const sample::Layout& l) -> std::expected<void, std::string> {
        if (!fs::exists(l.node + "/CONFIG.BBS")) return std::unexpected("too early");
        std::ofstream(l.node + "/TARVO.BBS") << "Welcome\r\n";
        return {};
      });
  ASSERT_TRUE(sample::write_system(sys, t.root()));
  EXPECT_TRUE(t.exists("NODE1/TARVO.BBS"));
}

std::string text_of(const std::vector<std::byte>& b) {
  return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

// The door user records of DVN_CONF.SYS between its two sentinels.
std::vector<formats::DoorUserRecord> door_users(const TempTree& t, const std::string& rel) {
  auto raw = t.read(rel);
  std::vector<formats::DoorUserRecord> out;
  // Starts one record in to pass the first sentinel, and needs two records' room so that the last
  // one is never decoded. With four records in the file, the second and third are returned; with
  // only the sentinels, none.
  for (size_t off = formats::kDoorUserSize; off + 2 * formats::kDoorUserSize <= raw.size();
       off += formats::kDoorUserSize)
    out.push_back(*formats::decode_door_user(std::span(raw).subspan(off, formats::kDoorUserSize)));
  return out;
}

// Runs the same checks for a default caller, the SysOp and a caller new to the door. Only the last
// must be absent from DVN_CONF.SYS.
TEST(SampleSystem, TheCallerHasNewMailAndSavedDefaults) {
  struct Case {
    const char* what;
    sample::Options o;
    bool in_door_file;
  };
  sample::Options sysop;
  sysop.caller_is_sysop = true;
  sample::Options fresh;
  fresh.new_caller = true;
  for (const Case& c : {Case{"the demo", {}, true}, Case{"the SysOp", sysop, true},
                        Case{"new to the door", fresh, false}}) {
    SCOPED_TRACE(c.what);
    TempTree t;
    auto sys = sample::make_system(c.o);
    ASSERT_TRUE(sample::write_system(sys, t.root()));
    const std::string name = sys.users[sys.caller].name;
    std::string dorinfo = text_of(t.read("NODE1/DORINFO1.DEF"));
    // DORINFO1.DEF is searched for the first name alone, the part before the first blank, as a
    // line of its own.
    EXPECT_NE(dorinfo.find("\r\n" + name.substr(0, name.find(' ')) + "\r\n"), std::string::npos);
    auto exit_info = *formats::decode_exit_info(t.read("NODE1/EXITINFO.BBS"));
    // The SysOp is expected at user record 0 in this kind of system, unlike the RemoteAccess 2.50
    // one tested further down.
    EXPECT_EQ(exit_info.user_record_number, c.o.caller_is_sysop ? 0 : sys.caller);
    EXPECT_EQ(c.o.caller_is_sysop, name == sys.sysop);

    // Mail to the caller above the last message read, in an area the caller may read.
    const uint16_t last_read = exit_info.user.high_read;
    auto hdr = t.read("NODE1/MSGHDR.BBS");
    int waiting = 0;
    for (size_t off = 0; off < hdr.size(); off += formats::kHudsonHeaderSize) {
      auto h =
          *formats::decode_hudson_header(std::span(hdr).subspan(off, formats::kHudsonHeaderSize));
      // The strict comparison leaves out the last board, which is the closed area: with five
      // areas, only boards 1 to 4 count.
      if (h.number > last_read && h.to_name == name && h.board < sys.areas.size()) ++waiting;
    }
    EXPECT_GT(waiting, 0);

    std::string upper = name;
    // The door's file is searched by upper-case name. The cast to unsigned char is needed because
    // toupper is undefined for negative values.
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    bool found = false;
    for (const auto& r : door_users(t, "NODE1/DVN_CONF.SYS")) {
      if (r.name != upper) continue;
      found = true;
      EXPECT_TRUE(formats::has_saved_defaults(r));
      EXPECT_TRUE(formats::is_default_area(r, 1));
      EXPECT_FALSE(formats::is_default_area(r, static_cast<int>(sys.areas.size())));  // closed
    }
    // The checks inside the loop run only on a matching record, so this line is what catches a
    // missing or an unwanted one.
    EXPECT_EQ(found, c.in_door_file);
  }
}

TEST(SampleSystem, FileAreasHaveNewAndOlderUploads) {
  TempTree t;
  auto sys = sample::make_system(sample::Options{});
  auto l = sample::write_system(sys, t.root());
  ASSERT_TRUE(l);
  EXPECT_EQ(text_of(t.read("NODE1/FLSEARCH.DVN")),
            "C:\\FILES\\UPLOADS\\ 10 New_Uploads\r\nC:\\FILES\\UTILS\\ 10 DOS_Utilities\r\n"
            "C:\\FILES\\SYSOP\\ 200 SysOp_Only\r\nC:\\FILES\\EMPTY\\ 10 Empty_Area\r\n");
  // The area is listed in FLSEARCH.DVN but has no catalogue, which is why the loop below leaves it
  // out.
  EXPECT_FALSE(t.exists("FILES/EMPTY/FILES.BBS"));
  EXPECT_EQ(text_of(t.read("NODE1/TARVO.BBS")).back(), '\x1A');

  // Each catalogued file against the caller's last call, by its date on disk.
  const std::string last = sys.users[sys.caller].last_call_date;  // mm-dd-yy
  // Month times 31 plus day keeps dates in calendar order: 03-31 gives 124 and 04-01 gives 125.
  // The year is not part of it, so the comparison holds only within one year.
  const int since = std::stoi(last.substr(0, 2)) * 31 + std::stoi(last.substr(3, 2));
  std::map<std::string, std::pair<int, int>> counts;  // area: new, older
  for (const char* area : {"UPLOADS", "UTILS", "SYSOP"}) {
    std::string cat = text_of(t.read(std::string("FILES/") + area + "/FILES.BBS"));
    // Goes from line start to line start; the 2 steps over the CRLF, so the loop ends once the
    // last line's CRLF closes the text.
    for (size_t at = 0; at < cat.size(); at = cat.find("\r\n", at) + 2) {
      // A line that begins with a blank names no file.
      if (cat[at] == ' ') continue;
      std::string field = cat.substr(at, 12);
      // Without a dot the extension stands from the tenth column: "TARVO    ZIP" becomes "TARVO
      // .ZIP", and removing the blanks gives TARVO.ZIP.
      if (field.find('.') == std::string::npos) field = field.substr(0, 8) + "." + field.substr(9);
      std::erase(field, ' ');
      fs::path p = t.path(std::string("FILES/") + area + "/" + field);
      // LOST.ZIP is the one catalogued file allowed to be missing on disk, and it is not counted.
      if (!fs::exists(p)) {
        EXPECT_EQ(field, "LOST.ZIP");
        continue;
      }
      struct stat st {};
      ASSERT_EQ(::stat(p.c_str(), &st), 0);
      std::time_t when = st.st_mtime;
      std::tm tm{};
      ::localtime_r(&when, &tm);
      // tm_year counts from 1900, so this is 1993.
      EXPECT_EQ(tm.tm_year, 93);
      // The references point into the map, where an area's first use creates a pair of zeros. A
      // file dated on the day of the last call counts as new.
      auto& [fresh, old] = counts[area];
      ((tm.tm_mon + 1) * 31 + tm.tm_mday >= since ? fresh : old)++;
    }
  }
  EXPECT_EQ(counts["UPLOADS"], std::make_pair(3, 3));
  EXPECT_EQ(counts["UTILS"], std::make_pair(0, 7));  // more than the five latest
  EXPECT_EQ(counts["SYSOP"], std::make_pair(2, 0));
}

TEST(SampleSystem, RemoteSpeedAndSetupLines) {
  TempTree t;
  sample::Options o;
  o.remote = true;
  o.baud = 38400;
  o.sysop_out = true;
  o.messages = 0;
  o.setup_lines = {"DEFER"};
  ASSERT_TRUE(sample::write_system(sample::make_system(o), t.root()));
  EXPECT_NE(text_of(t.read("NODE1/DORINFO1.DEF")).find("\r\nCOM1\r\n38400 BAUD,N,8,1\r\n"),
            std::string::npos);
  // Extra setup lines must come last, after those the options produce.
  EXPECT_TRUE(text_of(t.read("NODE1/DVNSETUP.CFG")).ends_with("SysOpOut C:\\OUT\\\r\nDEFER\r\n"));
  EXPECT_TRUE(t.exists("OUT"));
  EXPECT_FALSE(t.exists("NODE1/MSGHDR.BBS"));
}

// With several lines the exit file belongs to the node directory, with a single line to the RA
// directory; both cases are written and read.
TEST(SampleSystem, Ra250SystemAsEleBbsKeepsIt) {
  for (bool multi_line : {true, false}) {
    SCOPED_TRACE(multi_line);
    TempTree t;
    sample::Options o;
    o.ra250 = true;
    o.remote = true;
    o.baud = 115200;
    o.messages = 0;
    auto sys = sample::make_system(o);
    // Changed after make_system, so write_system must take the setting from the system and not
    // from the options.
    sys.multi_line = multi_line;
    ASSERT_TRUE(sample::write_system(sys, t.root()));
    const std::string name = sys.users[sys.caller].name;
    std::string dorinfo = text_of(t.read("NODE1/dorinfo1.def"));
    // Lines here end in LF alone, unlike the CRLF of the other kinds.
    EXPECT_EQ(dorinfo.find('\r'), std::string::npos);
    EXPECT_NE(dorinfo.find("\nCOM1\n115200 BAUD-R,N,8,1\n"), std::string::npos);
    auto exit_bytes = t.read(multi_line ? "NODE1/exitinfo.bbs" : "RA/exitinfo.bbs");
    // The file must be in the node directory exactly when multi_line is set, so a single-line
    // system may not leave a second copy there.
    EXPECT_NE(t.exists("NODE1/exitinfo.bbs"), !multi_line);
    auto exit_info = formats::decode_ra250_exit_info(exit_bytes);
    ASSERT_TRUE(exit_info);
    EXPECT_EQ(exit_info->user_record_number, sys.caller);
    auto users = t.read("RA/USERS.BBS");
    // Settles the record count first, since the reads below work out their offsets from it.
    ASSERT_EQ(users.size(), sys.users.size() * formats::kRa250UserSize);
    // Record 0 is not the SysOp's: his record is the last.
    EXPECT_NE(formats::get_pstring(users, 0, 35), sys.sysop);
    EXPECT_EQ(formats::get_pstring(users, (sys.users.size() - 1) * formats::kRa250UserSize, 35),
              sys.sysop);
    EXPECT_EQ(formats::get_pstring(users, sys.caller * formats::kRa250UserSize, 35), name);
    auto config = formats::decode_ra250_config(t.read("RA/CONFIG.RA"));
    ASSERT_TRUE(config);
    EXPECT_EQ(config->version, formats::kRa250Version);
    EXPECT_EQ(config->sysop_name, sys.sysop);
    EXPECT_EQ(config->multi_line, multi_line ? 1 : 0);
    EXPECT_EQ(t.read("RA/MESSAGES.RA").size(), sys.areas.size() * formats::kRa250MessageAreaSize);
  }
}

TEST(SampleSystemCommand, PrintsTheShellLines) {
  TempTree t;
  std::string cmd =
      std::string(OMV_BIN_DIR) + "/sample-system --dir " + t.path("sys") + " --ra --seed 4";
  FILE* p = ::popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[256];
  while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  // pclose gives the command's wait status, which is 0 only for a normal exit with 0.
  EXPECT_EQ(::pclose(p), 0);
  EXPECT_EQ(out, "export MAILDOOR_DRIVES='C=" + t.path("sys") + "'\nexport RA='C:\\RA\\'\ncd '" +
                     t.path("sys") + "/NODE1'\n");
  EXPECT_TRUE(t.exists("sys/RA/CONFIG.RA"));
  EXPECT_TRUE(t.exists("sys/MSGBASE/MSGHDR.BBS"));
  EXPECT_TRUE(t.exists("sys/MSGBASE/MSGTXT.BBS"));
  EXPECT_TRUE(t.exists("sys/MSGBASE/MSGTOIDX.BBS"));
  // In turn: no directory, one message over the limit, a zero speed, a missing value and an
  // unknown option. Each is refused before anything is written, so no directory x appears. system
  // returns a wait status and not the plain exit code, so the test asks only for non-zero.
  for (const char* bad : {"--seed 4", "--dir x --messages 65536", "--dir x --baud 0",
                          "--dir x --door-users", "--dir x --bogus"})
    EXPECT_NE(
        ::system((std::string(OMV_BIN_DIR) + "/sample-system " + bad + " 2>/dev/null").c_str()), 0)
        << bad;
}

}  // namespace
