// omusered: the SysOp's editor of the door's users and their selected message areas.
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "maildoor/core/flavour.h"
#include "omusered/config.h"
#include "omusered/curses_screen.h"
#include "omusered/editor.h"
#include "omusered/user_file.h"
#include "platform/about.h"
#include "platform/files/dos_file.h"
#include "platform/files/dos_paths.h"

namespace {

bool same_file(int a, int b) {
  struct stat sa {
  }, sb{};
  return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// The text as the SysOp's screen shows it on standard output, and on standard error too unless
// that is the same terminal or file: a run from a script or a menu whose output goes nowhere
// still says why it ended.
int end_with(int code, std::string_view message) {
  std::fwrite(message.data(), 1, message.size(), stdout);
  std::fflush(stdout);
  std::string_view line = message.substr(0, message.find_last_not_of("\r\n") + 1);
  if (line.empty() || same_file(STDOUT_FILENO, STDERR_FILENO)) return code;
  const char* who = line.starts_with("omusered") ? "" : "omusered: ";
  std::fprintf(stderr, "%s%.*s\n", who, static_cast<int>(line.size()), line.data());
  return code;
}

constexpr std::string_view kHelp =
    "usage: omusered [--help | --version]\n"
    "The SysOp's full-screen editor of the door's users (DVN_CONF.SYS) and their selected\n"
    "message areas; run it in the node directory. Enter shows a user's areas (DEL drops one,\n"
    "INS adds one), F3 changes the protocol, packer and option switches, DEL deletes the user,\n"
    "F1 shows the help file OMUSERED.HLP, Esc leaves. RA names the RemoteAccess system\n"
    "directory; MAILDOOR_DRIVES maps the DOS drives of the BBS files. See omusered(8).\n";

}  // namespace

int main(int argc, char** argv) {
  if (auto code =
          platform::answer_about(argc, argv, false, "omusered", maildoor::kDoorVersion, kHelp))
    return *code;
  std::setlocale(LC_ALL, "");
  // Sharing only decides how files are opened; on this system deny-none is an ordinary open.
  (void)platform::sharing_available();

  const platform::DosPaths paths = platform::DosPaths::from_environment();
  const char* ra = std::getenv("RA");
  auto config = omusered::load_bbs_config(
      paths, ra != nullptr ? std::optional<std::string_view>(ra) : std::nullopt);
  if (!config) return end_with(config.error().exit_code, config.error().message);
  const omusered::BbsSystem& system = config->system;

  auto locate_user_file = [&] { return omusered::find_user_file(paths, system); };
  auto user_file = locate_user_file();
  if (!user_file) return end_with(255, omusered::kMissingUserFile);
  auto users = omusered::read_user_list(*user_file);
  if (!users) return end_with(255, omusered::kMissingUserFile);

  auto help_file = [&] { return omusered::find_bbs_file(paths, "OMUSERED.HLP", system); };
  // Without a terminal for its keys the editor could only wait for a key that never comes.
  if (::isatty(STDIN_FILENO) == 0)
    return end_with(1, "omusered needs a terminal: its standard input is not one\n");
  auto screen = omusered::start_curses_screen(help_file);
  if (!screen) {
    const char* term = std::getenv("TERM");
    return end_with(1, "omusered needs a terminal that can place the cursor (TERM=" +
                           std::string(term != nullptr ? term : "") + ")\n");
  }

  omusered::Editor editor(*screen, config->areas, locate_user_file, omusered::system_local_time);
  omusered::Ending ending = editor.run(std::move(*users));
  screen->close();
  return end_with(ending.code, ending.message);
}
