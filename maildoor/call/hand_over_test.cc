/*
 * Checks how drop files and environment variables become CallFacts. Most tests take a good
 * twelve-line file, change single lines by number and run it through read_hand_over with a made-up
 * environment; a few call the parser directly to see its fields or its error. The later tests
 * cover the failure endings, the node, the choice of system and flavour, and the comparison of
 * names.
 */
#include "maildoor/call/hand_over.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "maildoor/call/drop_file.h"

namespace maildoor {
namespace {

// The span points into the string, which must outlive it; a temporary lasts only to the end of the
// full expression it is passed in.
std::span<const std::byte> bytes(const std::string& s) {
  return std::as_bytes(std::span(s.data(), s.size()));
}

// The twelve lines of a drop file, each ended by CR LF; fields replaced by index (1-based).
std::string drop_file(std::map<int, std::string> changes = {}) {
  std::vector<std::string> lines = {
      "",       "The Hub BBS", "Ann", "Sysop", "COM2", "2400 BAUD,N,8,1", "0", "Joe",
      "Caller", "Tamarack",    "1",   "100",   "45"};
  for (auto& [n, v] : changes) lines[n] = v;
  std::string out;
  for (int n = 1; n <= 12; ++n) out += lines[n] + "\r\n";
  return out;
}

EnvLookup env_of(std::map<std::string, std::string> vars) {
  // The map is captured by copy, so the lookup stays valid after env_of returns.
  return [vars](const char* name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

CallFacts hand_over(const std::string& file, bool sharing = true, EnvLookup env = env_of({}),
                    bool config_ra = false) {
  auto r = read_hand_over(
      1, sharing, env, [&] { return config_ra; }, bytes(file));
  // An ASSERT cannot be used in a function that returns a value, so a failure is recorded here and
  // default facts let the test go on.
  EXPECT_TRUE(r.has_value());
  return r.value_or(CallFacts{});
}

TEST(DropFile, ReadsARemoteCall) {
  CallFacts c = hand_over(drop_file());
  EXPECT_EQ(c.sysop_name, "Ann Sysop");
  EXPECT_EQ(c.caller_first, "Joe");
  EXPECT_EQ(c.caller_name, "Joe Caller");
  // Ports count from 0, so COM2 is 1.
  EXPECT_EQ(c.port, 1);
  EXPECT_EQ(c.baud, 2400u);
  EXPECT_TRUE(c.ansi);
  EXPECT_EQ(decimal_value(c.security_text), 100);
  EXPECT_EQ(decimal_value(c.minutes_left), 45);
  EXPECT_FALSE(c.local());
}

TEST(DropFile, ReadsTheLfOnlyFileOfALinuxHostAt115200) {
  std::string lf = drop_file({{5, "115200 BAUD-R,N,8,1"}});
  // Each pass removes one CR that stands before an LF, until no CR LF pair is left.
  for (size_t at; (at = lf.find("\r\n")) != std::string::npos;) lf.erase(at, 1);
  CallFacts c = hand_over(lf);
  EXPECT_EQ(c.sysop_name, "Ann Sysop");
  EXPECT_EQ(c.caller_name, "Joe Caller");
  EXPECT_EQ(c.port, 1);
  EXPECT_EQ(c.baud, 115200u);
  EXPECT_TRUE(c.ansi);
  EXPECT_EQ(c.security_text, "100");
  EXPECT_EQ(decimal_value(c.minutes_left), 45);
  EXPECT_FALSE(c.local());
}

TEST(DropFile, SpeedDecidesALocalCall) {
  struct Case {
    const char* speed;
    uint32_t baud;
    uint8_t port;
  } cases[] = {
      {"0", 0, kLocalPort}, {"LOCAL", 0, kLocalPort},  // not a number
      {"", 0, kLocalPort},  {"-300", 0, kLocalPort},
      {"38400", 38400, 1},  {"115200 BAUD", 115200, 1},  // kept whole, not wrapped to 16 bits
  };
  // Cut to 16 bits, 115200 would come out as 49664. Speeds that are empty, negative or not numbers
  // give 0 and make the call local.
  for (const auto& k : cases) {
    CallFacts c = hand_over(drop_file({{5, k.speed}}));
    EXPECT_EQ(c.baud, k.baud) << k.speed;
    EXPECT_EQ(c.port, k.port) << k.speed;
  }
}

TEST(DropFile, GraphicsLineSetsAnsiOnlyForOne) {
  for (auto [line, ansi] : {std::pair{"1", true}, {"0", false}, {"2", false}, {"", false}}) {
    EXPECT_EQ(hand_over(drop_file({{10, line}})).ansi, ansi) << line;
  }
}

TEST(DropFile, NamesAreCutAtLineEndAndAt35) {
  // With no last name the full name is the first name alone, with no space after it.
  EXPECT_EQ(hand_over(drop_file({{8, ""}})).caller_name, "Joe");
  std::string long_first(40, 'x');
  CallFacts c = hand_over(drop_file({{7, long_first}, {8, ""}}));
  EXPECT_EQ(c.caller_first, std::string(35, 'x'));
  EXPECT_EQ(c.caller_name, std::string(35, 'x'));
  // a bare LF ends a name as well as CR LF
  std::string lf_only = drop_file();
  // Five characters become four, so only this line ends in a bare LF and the others keep CR LF.
  lf_only.replace(lf_only.find("Joe\r\n"), 5, "Joe\n");
  EXPECT_EQ(hand_over(lf_only).caller_first, "Joe");
}

TEST(DropFile, LineOverChunkGoesOnAsTheNextLine) {
  // Line 1 of 300 characters: its last 46 are read as line 2, so every later line shifts.
  std::string file =
      std::string(300, 'B') + "\r\n" + drop_file().substr(drop_file().find('\n') + 1);
  auto r = parse_drop_file(bytes(file));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->sysop_first, std::string(35, 'B'));  // the remainder, cut as a name
  EXPECT_EQ(r->sysop_last, "Ann");
}

TEST(DropFile, ElevenLinesNeedTheirFinalLineEnd) {
  std::string eleven = drop_file();
  // Cutting from the final "45" leaves eleven ended lines; the twelfth is read as empty, so the
  // minutes are empty and the file is still accepted.
  eleven.resize(eleven.rfind("45\r\n"));
  auto ok = parse_drop_file(bytes(eleven));
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(ok->minutes_left, "");

  std::string cut = eleven.substr(0, eleven.size() - 2);  // line 11 without CR LF
  auto short_file = parse_drop_file(bytes(cut));
  ASSERT_FALSE(short_file.has_value());
  EXPECT_EQ(short_file.error(), DropFileError::TooShort);
  EXPECT_FALSE(parse_drop_file(bytes("")).has_value());
}

TEST(DropFile, ARowSetsOnlyTheFactsItNames) {
  auto drop = parse_drop_file(bytes(drop_file()));
  ASSERT_TRUE(drop.has_value());
  CallFacts all;
  // Without a third argument the facts checked here are all set.
  apply_drop_file(*drop, all);
  EXPECT_EQ(all.sysop_name, "Ann Sysop");
  EXPECT_EQ(all.port, 1);
  EXPECT_TRUE(all.ansi);

  CallFacts some;
  // The mask names two facts; the others checked below keep the values of a fresh CallFacts.
  apply_drop_file(*drop, some, bbsdata::kDropCallerName | bbsdata::kDropSpeed);
  EXPECT_EQ(some.caller_name, "Joe Caller");
  EXPECT_EQ(some.baud, 2400u);
  EXPECT_EQ(some.sysop_name, "");
  EXPECT_FALSE(some.ansi);
  EXPECT_EQ(some.security_text, "");
  EXPECT_EQ(some.minutes_left, "");
}

TEST(HandOver, FailuresCarryTheirMessageAndEnding) {
  // No drop file at all is a different failure from one that does not parse: exit code 12 here, 99
  // below.
  auto none = read_hand_over(
      1, false, env_of({}), [] { return false; }, std::nullopt);
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(exit_code(none.error().ending), 12);
  EXPECT_EQ(none.error().message, "\n**FATAL ERROR 2** - There is no 'DorInfo1.Def' file!\n\n");

  std::string shortfile = "BBS\r\nAnn\r\n";
  // Sharing is on, so the 7 of KRNODE appears in the file name of the message.
  auto bad = read_hand_over(
      1, true, env_of({{"KRNODE", "7"}}), [] { return false; }, bytes(shortfile));
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(exit_code(bad.error().ending), 99);
  EXPECT_EQ(bad.error().message, "\r\nInvalid DORINFO7.DEF file...\n");
}

TEST(HandOver, NodeComesFromKrnodeOnlyWithSharing) {
  // Without sharing KRNODE is not read: the node stays 1 and the label is empty.
  CallFacts plain = hand_over(drop_file(), false, env_of({{"KRNODE", "3"}}));
  EXPECT_EQ(plain.node_text, "1");
  EXPECT_EQ(plain.node_number, 1);
  EXPECT_EQ(plain.node_label, "");

  CallFacts twelve = hand_over(drop_file(), true, env_of({{"KRNODE", "12"}}));
  EXPECT_EQ(twelve.node_text, "12");
  EXPECT_EQ(twelve.node_number, 12);
  // The text and number keep both digits, but the character, and the label built from it, take
  // only the first.
  EXPECT_EQ(twelve.node_char, '1');
  EXPECT_EQ(twelve.node_label, "Node 1");

  CallFacts empty = hand_over(drop_file(), true, env_of({{"KRNODE", ""}}));
  EXPECT_EQ(empty.node_text, "1");
}

TEST(HandOver, EnvironmentChoosesSystemAndFlavour) {
  // Both variables are set: SUPER decides the flavour while RA still supplies the directory, which
  // gains its missing backslash.
  CallFacts both = hand_over(drop_file(), true, env_of({{"RA", "C:\\RA"}, {"SUPER", "1"}}));
  EXPECT_TRUE(both.ra_system);
  EXPECT_EQ(both.flavour, Flavour::Kelvane);
  EXPECT_STREQ(both.tag(), "KVN");
  EXPECT_EQ(both.system_dir, "C:\\RA\\");

  // The directory already ends in a backslash and gets no second one; the empty SUPER counts as
  // not set.
  CallFacts ra = hand_over(drop_file(), true, env_of({{"RA", "C:\\RA\\"}, {"SUPER", ""}}));
  EXPECT_EQ(ra.flavour, Flavour::Morvane);
  EXPECT_EQ(ra.system_dir, "C:\\RA\\");

  // 80 characters are cut to 65 before the backslash is added, which makes 66.
  CallFacts long_ra = hand_over(drop_file(), true, env_of({{"RA", std::string(80, 'D')}}));
  EXPECT_EQ(long_ra.system_dir, std::string(65, 'D') + "\\");

  // RA is not set, so the callback's true alone marks the system, and no directory is known.
  CallFacts config = hand_over(drop_file(), true, env_of({}), true);
  EXPECT_TRUE(config.ra_system);
  EXPECT_EQ(config.system_dir, "");
  EXPECT_EQ(config.flavour, Flavour::Morvane);

  CallFacts quick = hand_over(drop_file());
  EXPECT_FALSE(quick.ra_system);
  EXPECT_EQ(quick.flavour, Flavour::Dunvane);
}

TEST(CallFacts, SysopNameComparesWithoutCase) {
  EXPECT_TRUE(same_name("Ann Sysop", "ANN SYSOP"));
  // A trailing space counts as a difference; names are not trimmed before they are compared.
  EXPECT_FALSE(same_name("Ann Sysop", "Ann Sysop "));
  // E9h and C9h differ by 20h, just as 'a' and 'A' do, so a fold that merely ignored that bit
  // would wrongly match them.
  EXPECT_FALSE(same_name("Ann Syso\xe9", "Ann Syso\xc9"));  // only ASCII letters fold
}

}  // namespace
}  // namespace maildoor
