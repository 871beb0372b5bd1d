/*
 * Checks by table which command lines count as a help or version request, and that the version
 * line has its exact form. The cases cover the order of the two options, the effect of "--" and
 * the stricter rule for a lone argument.
 */
#include "platform/about.h"

#include <gtest/gtest.h>

#include <vector>

namespace platform {
namespace {

struct Case {
  std::vector<const char*> args;  // after the program's name
  bool sole_only;
  AboutRequest want;
};

TEST(About, RecognisesTheOptionsWhereTheProgramAllowsThem) {
  const Case cases[] = {
      {{}, false, AboutRequest::none},
      {{"--help"}, false, AboutRequest::help},
      {{"--version"}, true, AboutRequest::version},
      {{"-x", "--version", "--help"}, false, AboutRequest::version},
      {{"--", "--help"}, false, AboutRequest::none},
      {{"--helpme"}, false, AboutRequest::none},
      // A door's or stand-in's own command line never turns into a help request.
      {{"--help", "more"}, true, AboutRequest::none},
      {{"-a", "--version"}, true, AboutRequest::none},
      {{"COM1"}, true, AboutRequest::none},
  };
  for (const Case& c : cases) {
    // The scan starts at index 1, so a program name must fill index 0. No closing null pointer is
    // needed, because the scan goes by argc.
    std::vector<const char*> argv = {"prog"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(about_request(static_cast<int>(argv.size()), argv.data(), c.sole_only), c.want)
        << "arguments: " << c.args.size() << (c.args.empty() ? "" : c.args[0]);
  }
}

TEST(About, VersionLineNamesProgramAndKit) {
  EXPECT_EQ(version_line("scanlet", "1.40"), "scanlet (omvkit) 1.40\n");
}

}  // namespace
}  // namespace platform
