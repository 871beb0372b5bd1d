/*
 * Checks the DSZ adapter both as a finished program and through its planning and naming functions.
 * The transfer tests put DSZ at one end of a link and an lrzsz program at the other, each in its
 * own directory, then compare both exit codes, the names left behind and the bytes. Tests of
 * failures and refused command lines run DSZ alone and look at its code and messages. The
 * remaining tests call upload_name, free_name and plan_transfer directly, with no transfer, so a
 * wrong name or option shows up apart from any protocol trouble.
 */
#include "adapters/dsz.h"

#include <gtest/gtest.h>

#include "adapters/test_support.h"
#include "platform/programs/programs.h"

namespace adapters {
namespace {

using namespace adapters::testing;

// Bytes that a careless line or protocol would mangle: Zmodem's escapes, XON/XOFF, CAN, 0xFF.
std::string awkward_bytes(size_t size) {
  std::string s;
  const char specials[] = {'\x18', '\x11', '\x13', '\xFF', '\r', '\n', '\x1A', '\0', '\x7F'};
  // Every seventh byte is a special one, and the nine specials repeat every 63 bytes: index 0
  // gives 0x18, 7 gives 0x11, 63 gives 0x18 again. The rest follow from the index, so each run
  // sends the same data.
  for (size_t i = 0; i < size; ++i)
    s += (i % 7 == 0) ? specials[(i / 7) % sizeof specials] : static_cast<char>((i * 131) & 0xFF);
  return s;
}

// One pairing of a DSZ command with the lrzsz program that must answer it. Both strings are split
// into words before use, so options may follow the program name.
struct Protocol {
  const char* command;    // as the door writes it
  const char* other_end;  // the caller's lrzsz program and its options
  bool names_the_file;    // Xmodem: the receiver is told the name
  size_t size;            // Xmodem pads to whole blocks, so its files are whole blocks
};

// 70001 and 20001 are not multiples of 128, so these transfers also show that the exact length
// survives. The Xmodem rows use 8192 and 5120 bytes, whole blocks of 1024 and 128, because padding
// would otherwise make the received file longer.
const Protocol kSends[] = {
    {"sz", "rz", false, 70001},
    {"sx -k", "rx", true, 8 * 1024},
    {"sx", "rx", true, 40 * 128},
    {"sb -k", "rb", false, 20001},
};

// In the last row the caller's sender uses 1K blocks while DSZ is asked for "-g", which
// plan_transfer accepts and drops; the mailbag must still arrive whole.
const Protocol kReceives[] = {
    {"rz", "sz", false, 70001}, {"rx -k", "sx -k", true, 8 * 1024}, {"rx", "sx", true, 40 * 128},
    {"rb", "sb", false, 20001}, {"rb -g", "sb -k", false, 20001},
};

TEST(DszTest, SendsTheArchiveWithEachProtocolOfTheDownloadMenu) {
  for (const Protocol& p : kSends) {
    SCOPED_TRACE(p.command);
    TempDir door, caller;
    std::string bytes = awkward_bytes(p.size);
    write_file(door / "BAT1MAIL.ZIP", bytes);
    std::vector<std::string> args = platform::split_command_tail(
        std::string("CON handshake both estimate 0 38400 ") + p.command + " BAT1MAIL.ZIP");
    std::vector<std::string> other = platform::split_command_tail(p.other_end);
    std::string program = other[0];
    other.erase(other.begin());
    // Xmodem carries no file name, so the caller's receiver needs one on its command line; the
    // other protocols bring it themselves.
    if (p.names_the_file) other.insert(other.end(), {"--", "BAT1MAIL.ZIP"});
    auto [sent, received] =
        run_linked({bin("DSZ"), args, door.path()}, {program, other, caller.path()});
    EXPECT_EQ(sent, 0);
    EXPECT_EQ(received, 0);
    // Comparing inside EXPECT_TRUE keeps a failure from printing tens of thousands of binary
    // bytes.
    EXPECT_TRUE(read_file(caller / "BAT1MAIL.ZIP") == bytes);
  }
}

TEST(DszTest, ReceivesAMailbagWithEachProtocolOfTheUploadMenuKeepingItsName) {
  for (const Protocol& p : kReceives) {
    SCOPED_TRACE(p.command);
    TempDir caller, upload;
    std::string bytes = awkward_bytes(p.size);
    write_file(caller / "MYBBS.ZXR", bytes);
    std::vector<std::string> args = platform::split_command_tail(
        std::string("handshake on restrict estimate 0 2400 ") + p.command);
    // The rb commands get a name too, although Ymodem sends its own: this covers the optional FILE
    // that plan_transfer leaves out of the receiver's arguments.
    if (p.names_the_file || std::string(p.command).starts_with("rb")) args.push_back("MYBBS.ZXR");
    std::vector<std::string> other = platform::split_command_tail(p.other_end);
    std::string program = other[0];
    other.erase(other.begin());
    other.insert(other.end(), {"--", "MYBBS.ZXR"});
    auto [received, sent] =
        run_linked({bin("DSZ"), args, upload.path()}, {program, other, caller.path()});
    EXPECT_EQ(received, 0);
    EXPECT_EQ(sent, 0);
    // The whole listing is compared, so a second copy such as MYBBS~1.ZXR would fail here as well.
    EXPECT_EQ(names_in(upload.path()), std::vector<std::string>{"MYBBS.ZXR"});
    EXPECT_TRUE(read_file(upload / "MYBBS.ZXR") == bytes);
  }
}

TEST(DszTest, RestrictedReceiveKeepsToTheUploadDirectoryAndOverwritesNothing) {
  TempDir root;
  fs::create_directories(root / "upload");
  write_file(root / "upload/KEEP.ZXR", "the SysOp's file");
  write_file(root / "caller/MYBBS.ZXR", awkward_bytes(1024));
  // plan_transfer passes the typed path on unchanged, so it is the receiver's restricted mode that
  // has to refuse the "..".
  auto [received, sent] = run_linked(
      {bin("DSZ"),
       platform::split_command_tail("handshake on restrict estimate 0 2400 rx ../ESCAPED.ZXR"),
       root / "upload"},
      {"sx", {"--", "MYBBS.ZXR"}, root / "caller"});
  EXPECT_NE(received, 0);
  EXPECT_FALSE(fs::exists(root / "ESCAPED.ZXR"));
  // The receiver works in a directory inside upload, so from there "../ESCAPED.ZXR" means upload
  // itself; the check above covers the directory one level higher.
  EXPECT_FALSE(fs::exists(root / "upload/ESCAPED.ZXR"));
  EXPECT_EQ(names_in(root / "upload"), std::vector<std::string>{"KEEP.ZXR"});
  EXPECT_EQ(read_file(root / "upload/KEEP.ZXR"), "the SysOp's file");
}

// Before this, a second mailbag of a name already in the upload directory was skipped by the
// receiver, and DSZ still exited 0.
TEST(DszTest, AMailbagOfANameAlreadyThereIsKeptBesideItUnderAFreeName) {
  for (const char* command : {"rz", "rx MYBBS.ZXR", "rb"}) {
    SCOPED_TRACE(command);
    TempDir caller, upload;
    write_file(upload / "MYBBS.ZXR", "the first caller's");
    // The lower-case name must block MYBBS~1.ZXR, since names are compared without regard to case;
    // the new mailbag therefore becomes MYBBS~2.ZXR.
    write_file(upload / "mybbs~1.zxr", "another's");
    std::string bytes = awkward_bytes(2048);
    write_file(caller / "MYBBS.ZXR", bytes);
    // The sender must speak the protocol of the command: rx needs sx, and the second letter then
    // tells rz from rb.
    std::string other = std::string(command).starts_with("rx") ? "sx"
                        : command[1] == 'z'                    ? "sz"
                                                               : "sb";
    auto [received, sent] =
        run_linked({bin("DSZ"),
                    platform::split_command_tail(
                        std::string("handshake on restrict estimate 0 2400 ") + command),
                    upload.path()},
                   {other, {"--", "MYBBS.ZXR"}, caller.path()});
    EXPECT_EQ(received, 0);
    EXPECT_EQ(sent, 0);
    // The expected names stand in byte order, which puts upper case before lower.
    EXPECT_EQ(names_in(upload.path()),
              (std::vector<std::string>{"MYBBS.ZXR", "MYBBS~2.ZXR", "mybbs~1.zxr"}));
    EXPECT_EQ(read_file(upload / "MYBBS.ZXR"), "the first caller's");
    EXPECT_TRUE(read_file(upload / "MYBBS~2.ZXR") == bytes);
  }
}

TEST(DszTest, NamesOutsideTheDosFormOrOfTheDoorsFilesAreStoredUnderASafeName) {
  // One Zmodem batch: an escape sequence, 200 characters, the door's lock, a work file, a
  // DOS name that stays.
  const std::vector<std::string> sent = {"\x1b[2J\x1b]0;x\a.ZXR", std::string(200, 'A') + ".ZXR",
                                         "MAILDOOR.LCK", "BAT1MAIL.OMV", "MYBBS.ZXR"};
  TempDir caller, upload;
  std::vector<std::string> other = {"--"};
  for (const std::string& name : sent) {
    // The first four characters of the name go into the contents, so a file can be recognised
    // after it has been stored under another name.
    write_file(caller / name, "mailbag " + name.substr(0, 4));
    other.push_back(name);
  }
  auto [received, sent_code] = run_linked(
      {bin("DSZ"), platform::split_command_tail("handshake on restrict estimate 0 2400 rz"),
       upload.path()},
      {"sz", other, caller.path()});
  EXPECT_EQ(received, 0);
  EXPECT_EQ(sent_code, 0);
  // The first two names both turn into UPLOAD.ZXR, so one of them becomes UPLOAD~1.ZXR. Which one
  // depends on the order the directory is read in, so only the contents of the other two renamed
  // files are checked below.
  EXPECT_EQ(names_in(upload.path()), (std::vector<std::string>{"MYBBS.ZXR", "UPLOAD", "UPLOAD.LCK",
                                                               "UPLOAD.ZXR", "UPLOAD~1.ZXR"}));
  EXPECT_EQ(read_file(upload / "UPLOAD.LCK"), "mailbag MAIL");
  EXPECT_EQ(read_file(upload / "UPLOAD"), "mailbag BAT1");
}

TEST(DszTest, UploadNamesKeepDosNamesOnly) {
  // The limits are met exactly by "{A}'~@^!.$#%", with eight and three characters, and passed by
  // one in TOOLONGER and ZXRR. The first dot ends the stem, so my.reply.zxr is no DOS name, but
  // the replacement takes its extension from the last dot. An empty, overlong or OMV extension is
  // dropped altogether.
  const std::pair<std::string, const char*> cases[] = {
      {"MYBBS.ZXR", "MYBBS.ZXR"},
      {"mybbs.zxr", "mybbs.zxr"},
      {"SAMPLE_1.ZXR", "SAMPLE_1.ZXR"},
      {"REPLY", "REPLY"},
      {"{A}'~@^!.$#%", "{A}'~@^!.$#%"},
      {"TOOLONGER.ZXR", "UPLOAD.ZXR"},
      {"MY BBS.ZXR", "UPLOAD.ZXR"},
      {"my.reply.zxr", "UPLOAD.zxr"},
      {".ZXR", "UPLOAD.ZXR"},
      {"MYBBS.ZXRR", "UPLOAD"},
      {"MYBBS.", "UPLOAD"},
      {"\x82T\x82.ZXR", "UPLOAD.ZXR"},
      {"ma\x1b[1mil.zxr", "UPLOAD.zxr"},
      {"maildoor.lck", "UPLOAD.lck"},
      {"DVN_CONF.NEW", "UPLOAD.NEW"},
      {"DVNSETUP.CFG", "UPLOAD.CFG"},
      {"summary1.omv", "UPLOAD"},
  };
  // A failure shows the sent name through PrintToString, which escapes the control bytes some
  // cases contain.
  for (const auto& [sent, stored] : cases)
    EXPECT_EQ(upload_name(sent), stored) << ::testing::PrintToString(sent);
}

TEST(DszTest, AReceiveThatStoredNothingFails) {
  // A receiver that reports success but wrote no file.
  TempDir tools, upload;
  // The script stands in for the real receiver because its directory comes first in PATH below;
  // without the execute permission it could not be started.
  write_file(tools / "rz", "#!/bin/sh\nexit 0\n");
  fs::permissions(tools / "rz", fs::perms::owner_all);
  Outcome r = run({bin("DSZ"),
                   platform::split_command_tail("handshake on restrict estimate 0 2400 rz"),
                   upload.path(),
                   {{"PATH", tools.path() + ":" + std::getenv("PATH")}}});
  // The receiver's own code was 0, so this 1 comes from receive() finding no stored names.
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "DSZ: no file was received\n");
  EXPECT_TRUE(names_in(upload.path()).empty());
}

TEST(DszTest, FreeNamesKeepTheExtensionAndTheEightCharacterStem) {
  struct Case {
    const char* name;
    std::vector<std::string> taken;
    const char* free;
  };
  // The suffix takes its room from the stem: "~1" leaves six of eight characters, giving SAMPLE~1,
  // and "~10" leaves five, giving SAMPL~10. A stem already longer than eight characters is not
  // cut.
  const Case cases[] = {
      {"MYBBS.ZXR", {}, "MYBBS.ZXR"},
      {"MYBBS.ZXR", {"mybbs.zxr"}, "MYBBS~1.ZXR"},
      {"SAMPLE_1.ZXR", {"SAMPLE_1.ZXR", "SAMPLE~1.ZXR"}, "SAMPLE~2.ZXR"},
      {"SAMPLE_1.ZXR",
       {"SAMPLE_1.ZXR", "SAMPLE~1.ZXR", "SAMPLE~2.ZXR", "SAMPLE~3.ZXR", "SAMPLE~4.ZXR",
        "SAMPLE~5.ZXR", "SAMPLE~6.ZXR", "SAMPLE~7.ZXR", "SAMPLE~8.ZXR", "SAMPLE~9.ZXR"},
       "SAMPL~10.ZXR"},
      {"REPLY", {"REPLY"}, "REPLY~1"},
      {"a-long-host-name.rep", {"a-long-host-name.rep"}, "a-long-host-name~1.rep"},
  };
  for (const Case& c : cases) EXPECT_EQ(free_name(c.name, c.taken), c.free) << c.name;
}

TEST(DszTest, ExitsWithTheTransferProgramsCode) {
  TempDir door;
  // Running sz directly first gives the code to expect, so the test does not depend on a
  // particular number. It must be nonzero, or the comparison would not show that a failure is
  // passed on.
  Outcome direct = run({"sz", {"--", "MISSING.ZIP"}, door.path()});
  ASSERT_NE(direct.code, 0);
  Outcome r = run({bin("DSZ"),
                   platform::split_command_tail("CON handshake on estimate 0 2400 sz MISSING.ZIP"),
                   door.path()});
  EXPECT_EQ(r.code, direct.code);
}

TEST(DszTest, RefusesOtherCommandLinesWithItsUsageAndStartsNothing) {
  TempDir door;
  write_file(door / "BAT1MAIL.ZIP", "zip");
  // Each line breaks one rule of plan_transfer. In the last, rb consumes only "-g", so "-k" is
  // left to be read as a file name and is refused for its leading dash.
  const char* lines[] = {
      "",
      "CON handshake on estimate 0 2400 sz -",  // file names that are options
      "CON handshake on estimate 0 2400 sz --help",
      "handshake on restrict estimate 0 2400 rx -y",
      "handshake on restrict estimate 0 2400 rb --overwrite",
      "CON handshake on estimate 0 2400 sz",             // a send needs its file
      "handshake on restrict estimate 0 2400 rx -k",     // so does an Xmodem receive
      "handshake on restrict estimate 0 2400 rz EXTRA",  // Zmodem takes none
      "CON handshake on estimate 0 2400 sz BAT1MAIL.ZIP MORE.ZIP",
      "CON handshake on estimate 0 2400 kermit BAT1MAIL.ZIP",
      "CON handshake fast estimate 0 2400 sz BAT1MAIL.ZIP",
      "CON on estimate 0 2400 sz BAT1MAIL.ZIP",
      "CON handshake on estimate 0 fast sz BAT1MAIL.ZIP",
      "CON handshake on estimate 0 sz BAT1MAIL.ZIP",
      "CON handshake on 0 2400 sz BAT1MAIL.ZIP",
      "CON handshake on estimate 0 2400 rb -k MYBBS.ZXR",
  };
  for (const char* line : lines) {
    Outcome r = run({bin("DSZ"), platform::split_command_tail(line), door.path()});
    EXPECT_EQ(r.code, 2) << line;
    EXPECT_EQ(r.err, std::string(kDszUsage) + "\n") << line;
    // Standard output is the caller's line, so even the usage text must not appear there.
    EXPECT_EQ(r.out, "") << line;
  }
  EXPECT_EQ(names_in(door.path()), std::vector<std::string>{"BAT1MAIL.ZIP"});
}

TEST(DszTest, PlansTheLrzszRunWithOptionsKeptApartFromNames) {
  // Drive C is mapped to /srv/bbs and the current directory lies below it. The files need not
  // exist, because plan_transfer uses the translated path when it finds no file.
  const platform::DosPaths paths(platform::DosPaths::parse_drives("C=/srv/bbs"), "/srv/bbs/door");
  struct Case {
    const char* line;
    std::string program;
    std::vector<std::string> args;
  };
  // A name typed with a drive becomes a full host path, while BAT1MAIL.ARC stays relative. Only
  // the sender turns "-k" into "--1k"; rx accepts it without passing anything on, and rb drops the
  // typed name.
  const Case cases[] = {
      {"CON handshake both estimate 0 9600 sz C:\\OUT\\BAT2MAIL.ZIP",
       "sz",
       {"--", "/srv/bbs/OUT/BAT2MAIL.ZIP"}},
      {"CON HANDSHAKE ON ESTIMATE 0 2400 SB -K BAT1MAIL.ARC", "sb", {"--1k", "--", "BAT1MAIL.ARC"}},
      {"handshake on restrict estimate 0 2400 rz", "rz", {"--restricted", "--keep-uppercase"}},
      {"handshake both restrict estimate 0 14400 rx -k MY.ZXR",
       "rx",
       {"--restricted", "--keep-uppercase", "--", "MY.ZXR"}},
      {"handshake on restrict estimate 0 2400 rb -g MY.ZXR",
       "rb",
       {"--restricted", "--keep-uppercase"}},
  };
  for (const Case& c : cases) {
    auto t = plan_transfer(platform::split_command_tail(c.line), paths);
    // A refused line has to stop the test here, because the checks below read the plan through the
    // optional.
    ASSERT_TRUE(t) << c.line;
    EXPECT_EQ(t->program, c.program) << c.line;
    EXPECT_EQ(t->args, c.args) << c.line;
  }
}

}  // namespace
}  // namespace adapters
