// A sample board for the importer's tests, and reply packets built for it.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "formats/bbs_config.h"
#include "formats/bytes.h"
#include "formats/qwk.h"
#include "mkomv/board_setup.h"
#include "mkomv/importer.h"
#include "platform/files/dos_paths.h"
#include "platform/programs/programs.h"
#include "platform/testing/temp_dir.h"
#include "tools/hudson_writer.h"
#include "tools/sample_system.h"

namespace mkomv::testing {

// One reply as a reader writes it.
struct ReplySpec {
  uint16_t conference = 1;
  std::string to = "All";
  std::string from = "Joe Caller";
  std::string subject = "Hello";
  char status = ' ';
  std::vector<std::string> lines = {"Hello there."};
  std::string blocks;     // the header's block count; counted from the text when empty
  std::string reference;  // the message answered
};

inline std::string message_file(const std::string& bbsid, const std::vector<ReplySpec>& replies) {
  auto first = formats::qwk_first_block(bbsid);
  std::string out(reinterpret_cast<const char*>(first.data()), first.size());
  for (const ReplySpec& r : replies) {
    std::string text;
    for (const std::string& l : r.lines) text += l + static_cast<char>(formats::kQwkLineEnd);
    const uint32_t blocks = formats::qwk_message_blocks(text.size());
    text.resize((blocks - 1) * formats::kQwkBlockSize, ' ');
    formats::QwkHeader h;
    h.status = r.status;
    h.number = std::to_string(r.conference);
    h.date = "01-02-27";
    h.time = "10:00";
    h.to = r.to;
    h.from = r.from;
    h.subject = r.subject;
    h.blocks = r.blocks.empty() ? std::to_string(blocks) : r.blocks;
    h.reference = r.reference;
    h.conference = r.conference;
    auto hb = formats::encode(h);
    out.append(reinterpret_cast<const char*>(hb.data()), hb.size());
    out += text;
  }
  return out;
}

inline void write_file(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Packs `members` (name, bytes) with `program` and `args` (the archive, then the names) in a
// directory of their own; the archive's path.
inline std::string pack(const std::string& dir, const std::string& archive,
                        const std::map<std::string, std::string>& members,
                        const std::string& program, std::vector<std::string> args) {
  const std::string work = dir + "/pack-" + archive;
  std::filesystem::create_directories(work);
  for (const auto& [name, bytes] : members) write_file(work + "/" + name, bytes);
  args.push_back(dir + "/" + archive);
  for (const auto& [name, bytes] : members) args.push_back(name);
  platform::ChildStdio quiet{-1, -1, -1};
  auto rc = platform::system_programs().run(program, args, quiet, work);
  EXPECT_TRUE(rc && *rc == 0) << program;
  std::filesystem::remove_all(work);
  return dir + "/" + archive;
}

inline std::string zip(const std::string& dir, const std::string& archive,
                       const std::map<std::string, std::string>& members) {
  return pack(dir, archive, members, "zip", {"-q", "-X"});
}

struct BoardOptions {
  bool remote = false;     // a remote call at 38400 (only a remote caller may upload)
  bool door_user = false;  // the caller has saved default areas and Zmodem in DVN_CONF.SYS
  bool ra = false;         // a RemoteAccess system: its files in C:\RA, the base in C:\MSGBASE
  bool qwk = false;        // the door offers QWK packets and the caller has chosen them
};

// The board: areas 1 local, 2 echomail, 3 netmail, 4 read-only, 5 public only, 6 writable from
// level 200, 7 private only; a base of three messages; the caller Joe Caller.
class SampleBoard {
 public:
  explicit SampleBoard(BoardOptions o = {}) {
    sample::System s;
    s.ra = o.ra;
    s.remote = o.remote;
    s.baud = 38400;
    if (o.door_user) {
      sample::DoorUser d;
      d.name = "Joe Caller";
      d.default_areas = {1, 2, 3, 4, 5, 6, 7};
      d.packer = formats::Packer::pkzip;
      d.protocol = formats::Protocol::zmodem;
      if (o.qwk) d.options |= formats::kOptionQwk;
      s.door_users.push_back(d);
    }
    s.areas = {{1, "Local Chat", "LOCAL"},    {2, "Echo Chat", "ECHO"}, {3, "Netmail", "NETMAIL"},
               {4, "News", "NEWS"},           {5, "Public", "PUBLIC"},  {6, "Sysops", "SYSOPS"},
               {7, "Private Mail", "PRIVATE"}};
    s.users = {{"Sam Sysop"}, {"Joe Caller"}};
    s.caller = 1;
    s.netmail_board = 3;
    s.setup_lines = {"BBSID SAMPLE", "MKOMV", "InDir C:\\IN"};
    if (o.qwk) s.setup_lines.push_back("QWK");
    auto l = sample::write_system(s, dir_.path());
    EXPECT_TRUE(l.has_value());
    layout_ = *l;
    std::filesystem::create_directories(layout_.root + "/IN");
    // What the sample builder leaves out: the names in USERS.BBS, the areas' posting rules.
    set_user(0, "Sam Sysop", 255);
    set_user(1, "Joe Caller", 100);
    set_area(2, 2, 0, 0);
    set_area(3, 1, 0, 0);
    set_area(4, 0, 3, 0);
    set_area(5, 0, 2, 0);
    set_area(6, 0, 0, 200);
    set_area(7, 0, 1, 0);
    sample::HudsonBaseWriter base(layout_.msgbase);
    for (int i = 0; i < 3; ++i) {
      sample::HudsonMessage m;
      m.from = "Sam Sysop";
      m.to = "All";
      m.subject = "Welcome " + std::to_string(i);
      m.area = 1;
      m.text = "Line one\rLine two\r";
      EXPECT_TRUE(base.add(m).has_value());
    }
    // The index and information files a BBS keeps, built once from the headers.
    EXPECT_TRUE(HudsonPoster::open(layout_.msgbase + "/MSGHDR.BBS").has_value());
  }

  const sample::Layout& layout() const { return layout_; }
  std::string node(const std::string& name) const { return layout_.node + "/" + name; }
  std::string in(const std::string& name) const { return layout_.root + "/IN/" + name; }
  std::string scratch() const { return dir_.path() + "/scratch"; }
  platform::DosPaths paths() const {
    return platform::DosPaths({{'C', layout_.root}}, layout_.node);
  }

  // The bytes of every file of the base and beside it, by name.
  std::map<std::string, std::string> base_files() const {
    std::map<std::string, std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(layout_.msgbase)) {
      std::string n = e.path().filename().string();
      if (n.starts_with("MSG") || n.ends_with(".BBS") || n == "MKOMV.DAT") {
        if (n == "DORINFO1.DEF" || n == "EXITINFO.BBS" || n == "USERS.BBS" || n == "CONFIG.BBS" ||
            n == "AREAS.BBS" || n == "LASTREAD.BBS")
          continue;
        out[n] = read_bytes(e.path().string());
      }
    }
    return out;
  }

 private:
  void patch(const std::string& path, size_t at, const std::vector<uint8_t>& bytes) {
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(at));
    f.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  }
  void set_user(size_t record, const std::string& name, uint16_t security) {
    std::vector<uint8_t> n{static_cast<uint8_t>(name.size())};
    n.insert(n.end(), name.begin(), name.end());
    patch(layout_.system + "/USERS.BBS", 158 * record, n);
    patch(layout_.system + "/USERS.BBS", 158 * record + 132,
          {static_cast<uint8_t>(security), static_cast<uint8_t>(security >> 8)});
  }
  // The area record's type, kinds and write level in CONFIG.BBS or MESSAGES.RA.
  void set_area(int n, uint8_t type, uint8_t kinds, uint16_t write_level) {
    const std::vector<uint8_t> level{static_cast<uint8_t>(write_level),
                                     static_cast<uint8_t>(write_level >> 8)};
    if (!layout_.ra.empty()) {
      const size_t at = formats::kRaMessageAreaSize * static_cast<size_t>(n - 1);
      patch(layout_.system + "/MESSAGES.RA", at + 41, {type, kinds});
      patch(layout_.system + "/MESSAGES.RA", at + 54, level);
      return;
    }
    const size_t at = formats::kBbsConfigAreas + formats::kBbsAreaSize * static_cast<size_t>(n - 1);
    patch(layout_.node + "/CONFIG.BBS", at + 17, {type, kinds});
    patch(layout_.node + "/CONFIG.BBS", at + 27, level);
  }

  platform::testing::TempDir dir_;
  sample::Layout layout_;
};

// Collects the report lines.
class Lines : public Report {
 public:
  void line(std::string_view text) override { lines.emplace_back(text); }
  std::string all() const {
    std::string s;
    for (const auto& l : lines) s += l + "\n";
    return s;
  }
  std::vector<std::string> lines;
};

}  // namespace mkomv::testing
