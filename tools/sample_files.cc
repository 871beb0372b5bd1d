/*
 * Generates a bulletin and file areas from a seed and wraps them as extra writers, which put them
 * on disk once they are called with a System and a Layout. Generating touches no file, so the
 * areas can be inspected or changed before they are handed to the writer. File ages stay relative
 * until then, when the caller's last-call date turns them into timestamps. Text files go through
 * one helper that converts them to DOS text mode.
 */
#include "tools/sample_files.h"

#include <sys/time.h>

#include <ctime>
#include <filesystem>
#include <random>

#include "platform/files/dos_file.h"

namespace sample {
namespace {

namespace fs = std::filesystem;

// The catalogue's spelling is kept apart from the name on disk because the two can differ, as in
// "PKZ110   EXE" and "PKZ110.EXE".
struct Upload {
  const char* field;
  const char* name;
  const char* description;
};

constexpr std::array<Upload, 10> kUploads = {{
    {"PKZ110   EXE", "PKZ110.EXE", "Archiver, the latest version"},
    {"OMVRD140.ZIP", "OMVRD140.ZIP", "Offline reader for the mail door"},
    {"NODEDIFF.A43", "NODEDIFF.A43", "Nodelist difference, week 43"},
    {"TETRIS.ZIP", "TETRIS.ZIP", "Falling blocks - the classic game"},
    {"FIXDISK.ZIP", "FIXDISK.ZIP",
     "Repairs lost clusters on hard disks of any size, with a long description line"},
    {"QEDIT30.ZIP", "QEDIT30.ZIP", "Fast text editor"},
    {"ANSIVIEW.ZIP", "ANSIVIEW.ZIP", "Shows ANSI pictures"},
    {"DOORKIT.ARC", "DOORKIT.ARC", "Toolkit for writing doors"},
    {"MODEMCFG.LZH", "MODEMCFG.LZH", "Modem set-up strings for 40 modems"},
    {"CHESS.ZIP", "CHESS.ZIP", "Chess against the computer"},
}};

// The 12-character name field, blank-padded as in a catalogue.
std::string field_of(const char* f) {
  std::string s(f);
  // Pads shorter names and would cut longer ones, so the description starts in the same column on
  // every line.
  s.resize(12, ' ');
  return s;
}

std::expected<void, std::string> put_text(const std::string& path, const std::string& text) {
  std::string dos = platform::to_text_mode(text);
  if (!platform::write_file_atomic(path,
                                   std::as_bytes(std::span<const char>(dos.data(), dos.size()))))
    return std::unexpected("cannot write " + path);
  return {};
}

// Noon local time, `days` after the mm-dd-yy date `base`.
std::time_t noon_after(const std::string& base, int days) {
  // The date must have at least six characters, or substr throws.
  std::tm t{};
  t.tm_mon = std::atoi(base.substr(0, 2).c_str()) - 1;
  // The day may leave the month's range, since mktime normalizes it: 12-30-93 plus 5 days is
  // December 35, which becomes January 4, 1994.
  t.tm_mday = std::atoi(base.substr(3, 2).c_str()) + days;
  int yy = std::atoi(base.substr(6, 2).c_str());
  // Years up to 80 fall in the 2000s and later ones in the 1900s: 24 gives 2024, 93 gives 1993.
  t.tm_year = (yy <= 80 ? 2000 + yy : 1900 + yy) - 1900;
  t.tm_hour = 12;
  // Lets mktime decide on daylight saving, so that the hour is noon by the local clock in summer
  // too.
  t.tm_isdst = -1;
  return std::mktime(&t);
}

}  // namespace

std::vector<FileArea> make_file_areas(uint32_t seed) {
  // The standard fixes this generator's output, and plain remainders are taken from it, so a seed
  // gives the same areas everywhere.
  std::mt19937 rng(seed ^ 0xF17E5u);
  // Takes `count` consecutive uploads from `first`, wrapping at the table's end; a count up to ten
  // repeats no name. Ages rise by `step` to `newest_age` in the last file: 6 files, newest 2, step
  // 1 give -3, -2, -1, 0, 1, 2.
  auto pick = [&](int first, int count, int newest_age, int step) {
    std::vector<AreaFile> files;
    for (int k = 0; k < count; ++k) {
      const Upload& u = kUploads[static_cast<size_t>(first + k) % kUploads.size()];
      files.push_back({field_of(u.field), u.name, u.description,
                       static_cast<uint32_t>(200 + rng() % 20000),
                       newest_age - step * (count - 1 - k)});
    }
    return files;
  };
  std::vector<FileArea> areas;
  // New uploads: the last three are dated on or after the last call, the others before it.
  FileArea uploads{"UPLOADS", 10, "New_Uploads", true, pick(static_cast<int>(rng() % 10), 6, 2, 1)};
  // The empty name keeps the file off the disk while its catalogue line is still written.
  uploads.files.push_back({field_of("LOST.ZIP"), "", "Listed, but the file is gone", 0, 0});
  areas.push_back(std::move(uploads));
  // Nothing new: seven older files, so that the latest five come from the ring.
  areas.push_back(
      {"UTILS", 10, "DOS_Utilities", true, pick(static_cast<int>(rng() % 10), 7, -3, 2)});
  areas.push_back({"SYSOP", 200, "SysOp_Only", true, pick(0, 2, 5, 1)});
  areas.push_back({"EMPTY", 10, "Empty_Area", false, {}});
  return areas;
}

ExtraWriter file_areas(std::vector<FileArea> areas) {
  return [areas = std::move(areas)](const System& sys,
                                    const Layout& l) -> std::expected<void, std::string> {
    // Stands in when the caller index lies outside the user list; it must outlive the reference
    // bound to it.
    const BbsUser none;
    const BbsUser& caller = sys.caller < sys.users.size() ? sys.users[sys.caller] : none;
    std::string list;
    for (const auto& a : areas) {
      list += "C:\\FILES\\" + a.folder + "\\ " + std::to_string(a.level) + " " + a.name + "\n";
      const std::string dir = l.files + "/" + a.folder;
      std::error_code ec;
      fs::create_directories(dir, ec);
      if (ec) return std::unexpected("cannot create " + dir);
      // By now the area is listed and its folder exists; only the catalogue and the files are left
      // out.
      if (!a.catalogue) continue;
      std::string catalogue;
      for (const auto& f : a.files) {
        catalogue += f.field + " " + f.description + "\n";
        if (f.size % 3 == 0) catalogue += "             | uploaded by a caller\n";
        if (f.name.empty()) continue;
        const std::string path = dir + "/" + f.name;
        std::string body(f.size, '\0');
        // A pattern that depends on the size, so content is repeatable: size 200 starts with bytes
        // 200 and 75.
        for (size_t k = 0; k < body.size(); ++k)
          body[k] = static_cast<char>((k * 131 + f.size) & 0xFF);
        if (!platform::write_file_atomic(path, std::as_bytes(std::span<const char>(body))))
          return std::unexpected("cannot write " + path);
        // Dated after the write, which would otherwise set the current time.
        const std::time_t when = noon_after(caller.last_call_date, f.age_days);
        const timeval times[2] = {{when, 0}, {when, 0}};
        if (::utimes(path.c_str(), times) != 0) return std::unexpected("cannot date " + path);
      }
      if (auto w = put_text(dir + "/FILES.BBS", catalogue); !w) return w;
    }
    // Written last, so an area that fails leaves no new area list behind.
    return put_text(l.system + "/FLSEARCH.DVN", list);
  };
}

std::string make_bulletin(uint32_t seed, const System& sys) {
  std::mt19937 rng(seed ^ 0xB011u);
  static constexpr std::array<const char*, 4> kNews = {
      "The board now has a second line at 14400 bps.",
      "The nodelist is updated every Friday night.",
      "Please keep the Chat echo on topic.",
      "New file areas for OS/2 and Windows are open.",
  };
  std::string text = "Welcome to " + sys.bbs_name + "!\n\n";
  text += "News from your SysOp, " + sys.sysop + ":\n";
  // Three consecutive items from a random start, wrapping round, so none repeats and one is left
  // out: a start of 3 gives 3, 0, 1.
  const size_t first = rng() % kNews.size();
  for (size_t k = 0; k < 3; ++k)
    text += std::string("  * ") + kNews[(first + k) % kNews.size()] + "\n";
  text += "\n";
  return text + "\x1A";
}

// The returned writer owns the text, so it can run after the caller's string is gone.
ExtraWriter bulletin(std::string text) {
  return
      [text = std::move(text)](const System&, const Layout& l) -> std::expected<void, std::string> {
        return put_text(l.system + "/TARVO.BBS", text);
      };
}

}  // namespace sample
