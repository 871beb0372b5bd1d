// mkomv: the reply importer. The door runs it without arguments in its own directory after a reply
// upload; the SysOp runs it by hand the same way, or names the packets to import.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "maildoor/core/cformat.h"
#include "maildoor/core/flavour.h"
#include "mkomv/board_setup.h"
#include "mkomv/importer.h"
#include "platform/about.h"
#include "platform/files/dos_file.h"
#include "platform/files/dos_paths.h"

namespace {

constexpr const char* kUsage = "usage: mkomv [-n|--dry-run] [PACKET...]\n";

constexpr const char* kHelp =
    "usage: mkomv [-n|--dry-run] [PACKET...]\n"
    "Posts the replies of QWK reply packets (BBSID.REP) into the Hudson message base, once\n"
    "each. Run in the node's directory, as the door runs it: the caller, the BBS and the base\n"
    "are found from DORINFO1.DEF, EXITINFO.BBS, the BBS configuration and DVNSETUP.CFG there.\n"
    "Without PACKET, the BBSID.REP packets of the upload directory (InDir) are imported.\n"
    "  -n, --dry-run  report what would be posted; change nothing\n"
    "Exit status: 0 all posted, 1 some replies refused, 2 usage, 3 no packet to import,\n"
    "4 a packet refused whole (set aside as .BAD), 5 the BBS files cannot be read,\n"
    "6 the message base cannot be written.\n";

// Sends each report line to standard output and, when a log was opened, to the system log as well.
// The importer knows only the Report interface, so the layout of a log line stays in here.
class Lines : public mkomv::Report {
 public:
  Lines(std::string log_path, maildoor::bbsdata::LogLayout layout, std::string tag)
      : layout_(layout), tag_(std::move(tag)) {
    // Logging is optional: with an empty path, or when the file cannot be opened, log_ stays
    // closed and line() only prints.
    if (!log_path.empty()) {
      if (auto f = platform::File::open_append(log_path)) log_ = std::move(*f);
    }
    const char* node = std::getenv("KRNODE");
    // Only the first character of KRNODE counts, so "12" gives '1'; unset or empty also gives '1'.
    node_ = node && *node ? node[0] : '1';
  }
  void line(std::string_view text) override {
    std::string out = "mkomv: " + std::string(text) + "\n";
    std::fputs(out.c_str(), stdout);
    if (!log_.is_open()) return;
    std::time_t t = std::time(nullptr);
    std::tm now{};
    localtime_r(&t, &now);
    // The tag stands in front of "mkomv:" only in the log; standard output gets the text without
    // it.
    std::string l = maildoor::bbsdata::format_log_line(layout_, now, node_,
                                                       tag_ + " mkomv: " + std::string(text));
    (void)log_.append(std::as_bytes(std::span(l.data(), l.size())));
  }

 private:
  platform::File log_;
  maildoor::bbsdata::LogLayout layout_;
  std::string tag_;
  char node_ = '1';
};

}  // namespace

int main(int argc, char** argv) {
  if (auto code = platform::answer_about(argc, argv, false, "mkomv", maildoor::kDoorVersion, kHelp))
    return *code;
  bool dry_run = false;
  std::vector<std::string> named;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-n" || a == "--dry-run") {
      dry_run = true;
    } else if (a == "--") {
      // After "--" each remaining argument is a packet name, even one that starts with a dash.
      // This loop uses up i, so the outer loop ends with it.
      for (++i; i < argc; ++i) named.emplace_back(argv[i]);
    } else if (a.starts_with("-") && a != "-") {
      // An unknown option returns before the board is loaded, so a mistyped command changes
      // nothing. A lone "-" does not come here; it is taken as a packet name.
      std::fprintf(stderr, "mkomv: unknown option %s\n%s", a.c_str(), kUsage);
      return static_cast<int>(mkomv::Outcome::usage);
    } else {
      named.push_back(a);
    }
  }

  const platform::DosPaths paths = platform::DosPaths::from_environment();
  auto setup = mkomv::load_board(paths);
  if (!setup) {
    // The log's path comes from the setup itself, so this failure can go only to standard error.
    std::fprintf(stderr, "mkomv: %s\n", setup.error().c_str());
    return static_cast<int>(mkomv::Outcome::bbs_files);
  }
  Lines report(setup->log_path, setup->log_layout, setup->tag);

  std::vector<std::string> others;
  std::vector<std::string> packets = named;
  if (named.empty()) {
    if (setup->upload_dir.empty()) report.line("there is no upload directory " + setup->upload_dos);
    // The directory is searched only when no packet was named. Files that are passed over come
    // back in others, already worded for the report.
    packets = mkomv::waiting_packets(*setup, others);
  }
  for (const std::string& o : others) report.line(o + "; it is left as it is");
  if (packets.empty()) {
    // When files were passed over, the lines above have said why nothing is imported; the exit
    // status is the same either way.
    if (others.empty()) report.line("no reply packet to import");
    return static_cast<int>(mkomv::Outcome::nothing);
  }

  std::time_t t = std::time(nullptr);
  std::tm now{};
  localtime_r(&t, &now);
  mkomv::ImportSettings settings;
  settings.bbsid = setup->settings.qwk_bbsid;
  settings.header_path = setup->header_path;
  // tm_mon counts from 0 and tm_year from 1900, so 5 March 2024 (2, 5, 124) becomes "03-05-24".
  // The clock is read once, so the packets of one run share one date and time.
  settings.date =
      maildoor::cformat("%02d-%02d-%02d", now.tm_mon + 1, now.tm_mday, now.tm_year % 100);
  settings.time = maildoor::cformat("%02d:%02d", now.tm_hour, now.tm_min);
  settings.dry_run = dry_run;

  mkomv::Outcome worst = mkomv::Outcome::posted;
  for (const std::string& p : packets) {
    auto o = mkomv::import_packet(p, setup->board, settings, platform::system_programs(), report);
    // A higher exit status counts as worse, so the Outcome values must keep that order: packets
    // ending with 1, 4 and 0 make the program return 4. A refused packet does not stop the ones
    // after it.
    if (static_cast<int>(o) > static_cast<int>(worst)) worst = o;
  }
  return static_cast<int>(worst);
}
