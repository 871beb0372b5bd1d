// The SysOp's diagnostics through the real door: each misconfiguration keeps its fixed text and
// adds one line naming the setting or path and the reason, on standard error and in the log.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "tests/e2e/sample_board.h"
#include "tests/harness/harness.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// `text` with {ROOT} (drive C:) and {NODE} (the node directory) filled in.
std::string fill(std::string text, const SampleBoard& sys) {
  for (auto [mark, value] : {std::pair<std::string, std::string>{"{ROOT}", sys.root},
                             std::pair<std::string, std::string>{"{NODE}", sys.node}}) {
    for (size_t at; (at = text.find(mark)) != std::string::npos;)
      text.replace(at, mark.size(), value);
  }
  return text;
}

void set_env(Launch& l, const std::string& name, const std::string& value) {
  std::erase_if(l.env, [&](const auto& kv) { return kv.first == name; });
  l.env.emplace_back(name, value);
}

// A remote call at 38400 bps, where the local call was.
void make_remote(const SampleBoard& sys) {
  std::string drop = sys.read("NODE1/DORINFO1.DEF");
  drop.replace(drop.find("\r\n0 BAUD"), 8, "\r\n38400 BAUD");
  sys.write("NODE1/DORINFO1.DEF", drop);
}

struct Case {
  const char* name;
  std::function<void(SampleBoard&, Launch&)> arrange;
  std::string fixed_text;  // the DOS text, unchanged
  int code;                // -1: start-up goes on to the welcome, which is declined
  std::string said;        // the diagnostic, after "maildoor: "
};

TEST(DiagnosticsE2e, EachMisconfigurationNamesTheSettingOrPathAndTheReason) {
  const Case cases[] = {
      {"serial line that does not exist",
       [](SampleBoard& sys, Launch& l) {
         make_remote(sys);
         set_env(l, "MAILDOOR_LINE", sys.root + "/ttyNONE");
       },
       "Unable to Initialize FOSSIL Driver!", 86,
       "MAILDOOR_LINE={ROOT}/ttyNONE: No such file or directory"},
      {"line that is no descriptor",
       [](SampleBoard& sys, Launch& l) {
         make_remote(sys);
         set_env(l, "MAILDOOR_LINE", "fd:x");
       },
       "Unable to Initialize FOSSIL Driver!", 86, "MAILDOOR_LINE=fd:x: not a descriptor number"},
      {"line descriptor that is not open",
       [](SampleBoard& sys, Launch& l) {
         make_remote(sys);
         set_env(l, "MAILDOOR_LINE", "fd:9");
       },
       "Unable to Initialize FOSSIL Driver!", 86,
       "MAILDOOR_LINE=fd:9: descriptor 9: Bad file descriptor"},
      // Before the drop file is read the door cannot tell a local call: standard error, the
      // same terminal as standard output, may be the caller's; here it is a file of its own.
      {"missing drop file",
       [](SampleBoard& sys, Launch& l) {
         fs::remove(sys.node + "/DORINFO1.DEF");
         l.prefix = {"sh", "-c", "exec \"$@\" 2>ERR", "sh"};
       },
       "**FATAL ERROR 2** - There is no 'DorInfo1.Def' file!", 12,
       "no drop file: DORINFO1.DEF: {NODE}/DORINFO1.DEF: No such file or directory"},
      {"drop file cut short",
       [](SampleBoard& sys, Launch& l) {
         sys.write("NODE1/DORINFO1.DEF", "Sample Board\r\n");
         l.prefix = {"sh", "-c", "exec \"$@\" 2>ERR", "sh"};
       },
       "Invalid DORINFO1.DEF file...", 99,
       "DORINFO1.DEF: {NODE}/DORINFO1.DEF: ends too early for a drop file"},
      {"missing CONFIG.BBS",
       [](SampleBoard& sys, Launch&) { fs::remove(sys.node + "/CONFIG.BBS"); },
       "Can't find CONFIG.BBS file...", 85,
       "CONFIG.BBS cannot be found (CONFIG.BBS: {NODE}/CONFIG.BBS: No such file or directory; "
       "MAILDOOR_DRIVES=C={ROOT})"},
      {"missing EXITINFO.BBS",
       [](SampleBoard& sys, Launch&) { fs::remove(sys.node + "/EXITINFO.BBS"); },
       "E r r o r  9 8 - Unable to open 'ExitInfo.BBS' with Read/Write Access!", 98,
       "EXITINFO.BBS cannot be opened for update (EXITINFO.BBS: {NODE}/EXITINFO.BBS: No such "
       "file or directory; MAILDOOR_DRIVES=C={ROOT})"},
      {"missing message headers",
       [](SampleBoard& sys, Launch&) { fs::remove(sys.node + "/MSGHDR.BBS"); },
       "E r r o r  14  -  Unable to open 'MSGHDR.BBS' with Read/Write Access!", 14,
       "MSGHDR.BBS cannot be opened for update (MSGHDR.BBS: {NODE}/MSGHDR.BBS: No such file or "
       "directory; MAILDOOR_DRIVES=C={ROOT})"},
      {"system log that cannot be opened",
       [](SampleBoard& sys, Launch&) {
         fs::remove(sys.node + "/SYSTEM.LOG");
         fs::create_directory(sys.node + "/SYSTEM.LOG");
       },
       "E r r o r  9 7 - Unable to open system log file!", 97,
       "the system log cannot be opened: SYSTEM.LOG: {NODE}/SYSTEM.LOG: Is a directory"},
      {"drive map with a colon for the equals sign",
       [](SampleBoard& sys, Launch& l) { set_env(l, "MAILDOOR_DRIVES", "C:" + sys.root); }, "", -1,
       "MAILDOOR_DRIVES: 'C:{ROOT}' is not of the form X=/host/dir; ignored"},
      {"drive mapped to a directory that does not exist",
       [](SampleBoard& sys, Launch& l) {
         set_env(l, "MAILDOOR_DRIVES", "C=" + sys.root + ",D=" + sys.root + "/gone");
       },
       "", -1,
       "MAILDOOR_DRIVES maps drive D: to a directory that cannot be used: D:\\: {ROOT}/gone/: No "
       "such file or directory"},
      {"missing setup file",
       [](SampleBoard& sys, Launch&) { fs::remove(sys.node + "/DVNSETUP.CFG"); }, "", -1,
       "the setup file cannot be read (DVNSETUP.CFG: {NODE}/DVNSETUP.CFG: No such file or "
       "directory); every setting keeps its default"},
      {"setup naming a drive the map leaves out",
       [](SampleBoard& sys, Launch&) {
         sys.write("NODE1/DVNSETUP.CFG", sys.read("NODE1/DVNSETUP.CFG") + "InDir E:\\IN\r\n");
       },
       "", -1,
       "MAILDOOR_DRIVES maps no drive E: but InDir names E:\\IN (MAILDOOR_DRIVES=C={ROOT})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SampleBoard sys(false);
    // The log is there from earlier calls, so that failures before it is opened reach it too.
    sys.write("NODE1/SYSTEM.LOG", "");
    Launch l = sys.launch();
    l.unset_env.push_back("MAILDOOR_LINE");
    c.arrange(sys, l);
    Session s(l);
    const std::string said = fill(c.said, sys);
    if (!l.prefix.empty()) {
      // Standard error is the file ERR.
      EXPECT_TRUE(s.expect_exit(c.code));
      const std::string err = sys.read("NODE1/ERR");
      EXPECT_NE(err.find(c.fixed_text), std::string::npos) << err;
      EXPECT_TRUE(err.ends_with("maildoor: " + said + "\n")) << err;
      continue;
    }
    if (!c.fixed_text.empty()) {
      EXPECT_TRUE(s.wait_for_console(c.fixed_text));
    }
    if (c.code < 0) {
      EXPECT_TRUE(s.wait_for_console("(Y/N) ? "));
      ASSERT_TRUE(s.type_on_console("n"));
    }
    // Said on the SysOp's terminal once the door has given it back.
    EXPECT_TRUE(s.wait_for_console("\x1b[r"));
    EXPECT_TRUE(s.wait_for_console("maildoor: " + said + "\r\n"));
    EXPECT_TRUE(s.expect_exit(c.code < 0 ? 0 : c.code));
    // Said once, on standard error (here the SysOp's terminal), and once in the log.
    const std::string& console = s.console_received();
    EXPECT_EQ(console.find("maildoor: " + said), console.rfind("maildoor: " + said));
    if (c.code != 97) {
      const std::string log = sys.read("NODE1/SYSTEM.LOG");
      EXPECT_NE(log.find(" DVN diagnostic: " + said + "\r\n"), std::string::npos) << log;
    }
  }
}

TEST(DiagnosticsE2e, OnAStdioLineTheDiagnosticNeverGoesToTheCaller) {
  struct Redirect {
    const char* shell;  // where the door's standard output and error go
    bool on_terminal;   // the diagnostic reaches the SysOp's terminal
  };
  for (const Redirect& r :
       {Redirect{"exec \"$@\" </dev/null >OUT", true},  // standard error stays the SysOp's
        Redirect{"exec \"$@\" >OUT 2>&1", false}}) {
    SCOPED_TRACE(r.shell);
    SampleBoard sys(false);
    make_remote(sys);
    sys.write("NODE1/SYSTEM.LOG", "");
    Launch l = sys.launch();
    l.unset_env.push_back("MAILDOOR_LINE");
    l.prefix = {"sh", "-c", r.shell, "sh"};
    Session s(l);
    EXPECT_TRUE(s.expect_exit(86));
    const std::string said = "MAILDOOR_LINE=stdio: standard output: descriptor 1 is a regular file";
    EXPECT_EQ(s.console_received().find("maildoor: " + said) != std::string::npos, r.on_terminal)
        << printable(s.console_received());
    EXPECT_EQ(sys.read("NODE1/OUT").find(said), std::string::npos);
    EXPECT_NE(sys.read("NODE1/SYSTEM.LOG").find(" DVN diagnostic: " + said + "\r\n"),
              std::string::npos);
  }
}

// A BBS that hands the door the caller's connection as its standard error too: the diagnostic
// goes to the MAILDOOR_CONSOLE device when one is set, or else only to the log.
TEST(DiagnosticsE2e, OnALineThatIsTheDoorsStandardErrorTheDiagnosticNeverGoesToTheCaller) {
  struct LineCase {
    const char* what;
    CallerLine line;
    const char* device;  // what MAILDOOR_CONSOLE names under the root: a file, one that
                         // cannot be opened, or (empty) nothing
  };
  for (const LineCase& c :
       {LineCase{"fd:3", CallerLine::socket, ""},
        LineCase{"fd:3 with a console device", CallerLine::socket, "console"},
        LineCase{"fd:3 with a console device that is not there", CallerLine::socket, "gone/con"},
        LineCase{"telnet:3", CallerLine::telnet, ""},
        LineCase{"telnet:3 with a console device", CallerLine::telnet, "console"}}) {
    SCOPED_TRACE(c.what);
    SampleBoard sys(false);
    make_remote(sys);
    sys.write("NODE1/SYSTEM.LOG", "");
    fs::remove(sys.node + "/CONFIG.BBS");
    Launch l = sys.launch();
    l.line = c.line;
    l.prefix = {"sh", "-c", "exec \"$@\" 2>&3", "sh"};
    const std::string device = c.device;
    sys.write("console", "");
    if (!device.empty()) set_env(l, "MAILDOOR_CONSOLE", sys.root + "/" + device);
    Session s(l);
    EXPECT_TRUE(s.expect_exit(85));
    const std::string said = fill(
        "CONFIG.BBS cannot be found (CONFIG.BBS: {NODE}/CONFIG.BBS: No such file or directory; "
        "MAILDOOR_DRIVES=C={ROOT})",
        sys);
    const std::string& console = s.console_received();
    EXPECT_NE(console.find("Can't find CONFIG.BBS file..."), std::string::npos);
    EXPECT_EQ(console.find("maildoor: "), std::string::npos) << printable(console);
    EXPECT_EQ(s.caller_received().find("maildoor: "), std::string::npos)
        << printable(s.caller_received());
    EXPECT_EQ(sys.read("console"), device == "console" ? "maildoor: " + said + "\n" : "");
    const std::string log = sys.read("NODE1/SYSTEM.LOG");
    EXPECT_NE(log.find(" DVN diagnostic: " + said + "\r\n"), std::string::npos) << log;
    if (device == "gone/con") {
      EXPECT_NE(log.find(" DVN diagnostic: MAILDOOR_CONSOLE=" + sys.root +
                         "/gone/con: No such file or directory; the diagnostics go to the "
                         "system log only\r\n"),
                std::string::npos)
          << log;
    }
  }
}

TEST(DiagnosticsE2e, AConsoleDeviceThatDoesNotExistIsSaidInTheLog) {
  SampleBoard sys(false);
  make_remote(sys);
  sys.write("NODE1/SYSTEM.LOG", "");
  Launch l = sys.launch();
  l.unset_env = {"KRNODE", "SUPER", "RA", "MAILDOOR_LINE"};
  set_env(l, "MAILDOOR_CONSOLE", sys.root + "/nocons");
  l.prefix = {"sh", "-c", "exec \"$@\" >OUT 2>&1", "sh"};
  Session s(l);
  EXPECT_TRUE(s.expect_exit(86));
  const std::string log = sys.read("NODE1/SYSTEM.LOG");
  EXPECT_NE(log.find(" DVN diagnostic: MAILDOOR_CONSOLE=" + sys.root +
                     "/nocons: No such file or directory; the local screen is off\r\n"),
            std::string::npos)
      << log;
}

}  // namespace
}  // namespace e2e
