// The door brought up on a sample BBS system: the BBS data, the message base, the setup file and
// the log, and the failures that end start-up at once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/harness/harness.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

std::string bin(const char* name) { return std::string(std::getenv("OMV_BIN")) + "/" + name; }

// Takes the value out of a line the builder prints: KEY='value' with '\'' for a quote.
std::string unquote(std::string s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s.compare(i, 4, "'\\''") == 0) {
      out += '\'';
      i += 3;
    } else if (s[i] != '\'') {
      out += s[i];
    }
  }
  return out;
}

// A sample system written by the sample-system command into a fresh folder.
class SampleSystem {
 public:
  explicit SampleSystem(bool ra) {
    std::string tmpl = (fs::temp_directory_path() / "bbs.XXXXXX").string();
    root = ::mkdtemp(tmpl.data());
    std::string cmd =
        bin("sample-system") + " --dir " + root + " --seed 5 --local" + (ra ? " --ra" : "");
    FILE* p = ::popen(cmd.c_str(), "r");
    char buf[1024];
    while (p && std::fgets(buf, sizeof buf, p)) {
      std::string line(buf);
      if (!line.empty() && line.back() == '\n') line.pop_back();
      if (line.starts_with("export ")) {
        size_t eq = line.find('=');
        env.emplace_back(line.substr(7, eq - 7), unquote(line.substr(eq + 1)));
      } else if (line.starts_with("cd ")) {
        node = unquote(line.substr(3));
      }
    }
    if (p) ::pclose(p);
  }
  ~SampleSystem() { fs::remove_all(root); }

  Launch launch() const {
    Launch l;
    l.program = bin("maildoor");
    l.cwd = node;
    l.env = env;
    l.unset_env = {"KRNODE", "SUPER", "MAILDOOR_CONSOLE"};
    if (!has_ra()) l.unset_env.push_back("RA");
    return l;
  }
  bool has_ra() const {
    for (const auto& [k, v] : env)
      if (k == "RA") return true;
    return false;
  }
  std::string read(const std::string& path) const {
    std::ifstream in(root + "/" + path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  std::string root;
  std::string node;
  std::vector<std::pair<std::string, std::string>> env;
};

TEST(StartupE2e, LocalCallGetsThroughStartUpOnBothKindsOfSystem) {
  struct Case {
    bool ra;
    const char* tag;
    const char* log;  // where the log lands, under the drive
  };
  for (const Case& c : {Case{false, "DVN", "NODE1/SYSTEM.LOG"}, Case{true, "MVN", "RA/RA.LOG"}}) {
    SCOPED_TRACE(c.tag);
    SampleSystem sys(c.ra);
    ASSERT_FALSE(sys.node.empty());
    Session s(sys.launch());
    EXPECT_TRUE(s.wait_for_console(std::string(c.tag) + " Found Rev 5."));
    EXPECT_TRUE(s.wait_for_console("Local Access)"));
    // The message base's statistics show that the headers were opened.
    EXPECT_TRUE(s.wait_for_console("80% = "));
    EXPECT_TRUE(s.wait_for_console("The main flow is not available in this build"));
    EXPECT_TRUE(s.expect_exit(254));
    EXPECT_TRUE(fs::exists(sys.root + "/" + c.log)) << c.log;
  }
}

TEST(StartupE2e, MissingBbsFilesEndStartUpAtOnceWithTheirTexts) {
  struct Case {
    const char* remove;  // under the drive
    bool ra;
    int code;
    const char* text;
  };
  for (const Case& c : {
           Case{"NODE1/EXITINFO.BBS", false, 98,
                "E r r o r  9 8 - Unable to open 'ExitInfo.BBS' with Read/Write Access!"},
           Case{"NODE1/CONFIG.BBS", false, 85, "Can't find CONFIG.BBS file..."},
           Case{"RA/CONFIG.RA", true, 86, "Can't find CONFIG.RA file..."},
           Case{"NODE1/MSGHDR.BBS", false, 14,
                "E r r o r  14  -  Unable to open 'MSGHDR.BBS' with Read/Write Access!"},
       }) {
    SCOPED_TRACE(c.remove);
    SampleSystem sys(c.ra);
    ASSERT_TRUE(fs::remove(sys.root + "/" + c.remove));
    Session s(sys.launch());
    EXPECT_TRUE(s.wait_for_console(c.text));
    EXPECT_TRUE(s.expect_exit(c.code));
    // Start-up failures come before the log is opened.
    EXPECT_FALSE(fs::exists(sys.root + "/NODE1/SYSTEM.LOG"));
    EXPECT_FALSE(fs::exists(sys.root + "/RA/RA.LOG"));
  }
}

}  // namespace
}  // namespace e2e
