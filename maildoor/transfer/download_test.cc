// Packing and sending the bundle on a fake line, with recording stand-ins for the archivers and
// DSZ, and the real archiver adapters for the archive on disk.
#include "maildoor/transfer/download.h"

#include <gtest/gtest.h>

#include "maildoor/call/input.h"
#include "maildoor/transfer/transfer_test_support.h"
#include "platform/testing/case_names.h"

namespace maildoor::transfer {
namespace {

using Words = std::vector<std::string>;
using testing::FakePrograms;
using testing::TransferTest;

// What an archiver is given for node 1 when no optional file is there. The 1 in each name is the
// node character, so node 2 gets BAT2*.OMV and so on.
const Words kPatterns1 = {"BAT1*.OMV", "????1*.OMV", "SUMMARY1.OMV", "AREAS1.OMV", "ACCESS1.OMV"};

// The first list is taken by value, so joining onto kPatterns1 leaves the shared constant as it
// was.
Words cat(Words a, const Words& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Runs pack_and_send with settings and a user record that each test adjusts first. Left alone, the
// caller is an ordinary remote one with no packer chosen, Zmodem as his protocol and unnamed
// mailbags.
class DownloadTest : public TransferTest {
 protected:
  DownloadTest() {
    // With no packer chosen the bundle goes to PKARC, which is why the tests that leave this alone
    // look for BAT1MAIL.ARC.
    formats::set_packer(user_, formats::Packer::none);
    formats::set_protocol(user_, formats::Protocol::zmodem);
    user_.options = 0;
  }
  // Stands in for the main flow around the pack: last_read_ stays true only while the bundle
  // counts as handed over. It is lowered here and never raised, so a test that packs again after a
  // failure must set it back itself.
  Delivery pack(bool fast = false) {
    // The values go in by position, so their order must match the fields of PackRequest. 7 is the
    // message count that the log lines show, and qwk_files stays empty, which selects the bundle
    // instead of a QWK packet.
    PackRequest req{setup_, user_, sysop_record_, 7, fast, programs_};
    Delivery d = pack_and_send(caller(), req);
    if (!handed_over(d)) last_read_ = false;
    return d;
  }
  // Joins the 25 rows of the fake console with newlines, so a text looked for here must fit on one
  // row.
  std::string screen() const {
    std::string out;
    for (int r = 1; r <= 25; ++r) out += console_.screen().row_text(r) + "\n";
    return out;
  }

  // OutPath is left unset, so archives are named without a path and land in the node's directory.
  bbsdata::SetupSettings setup_;
  formats::DoorUserRecord user_ = formats::new_door_user("JOE CALLER");
  bool sysop_record_ = false;
  platform::Programs* programs_ = nullptr;
  bool last_read_ = true;
};

// The fast pack takes its protocol key from the user record, so no key is typed and the menu must
// not appear between the file's size and "Z-modem".
TEST_F(DownloadTest, FastPackWithPkarcOnNodeOneSendsByZmodem) {
  EXPECT_EQ(pack(true), Delivery::Sent);
  ASSERT_EQ(calls().size(), 2u);
  EXPECT_EQ(calls()[0], cat({"PKARC", "a", "BAT1MAIL"}, kPatterns1));
  EXPECT_EQ(calls()[1], (Words{"DSZ", "CON", "handshake", "on", "estimate", "0", "2400", "sz",
                               "BAT1MAIL.ARC"}));
  // Both programs run in the node's directory, since the bundle files and the archive are given to
  // them without a path.
  EXPECT_EQ(dirs(), (Words{node_dir_, node_dir_}));
  EXPECT_EQ(to_caller(),
            "\r\nPacking Your Mail with PKARC...  * * * Please Stand By! * * * \r\n\n"
            "You Must DownLoad the Messages Now!  File \" BAT1MAIL.ARC \" = 7 bytes\r\n"
            "Z-modem\r\n\r\n\aStart the transfer protocol on your end now...\r\n\n");
  EXPECT_FALSE(exists("BAT1MAIL.ARC"));
  EXPECT_TRUE(last_read_);
  // The line is given up once, for DSZ, and must be back in the door's hands afterwards, or the
  // next question could not reach the caller.
  EXPECT_EQ(line_.releases, 1);
  EXPECT_TRUE(line_.taken());
  EXPECT_EQ(clock_.slept_ms, 2000 + 500);  // the pause before it, the quiet line after it
  EXPECT_TRUE(log().ends_with("  DVN **DOWNLOAD** PKARC User Downloaded 7 Messages\r\n")) << log();
}

// One archiver run: the user's and the setup's choices, then the exact command line and archive
// name they must lead to.
struct PackCase {
  // Becomes part of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* what;
  formats::Packer packer;
  bool named;
  const char* bbsid;
  // A digit character, because the node number is worked out from it: '2' gives 2.
  char node;
  const char* include;
  Words present;  // optional files in the current directory
  Words args;
  const char* archive;
};

// Takes the fixture's defaults and overrides them from the case, so each case starts from a new
// directory state and call.
class PackCommandLines : public DownloadTest, public ::testing::WithParamInterface<PackCase> {};

TEST_P(PackCommandLines, ArchiverGetsItsTailAndTheArchiveIsNamed) {
  const PackCase& c = GetParam();
  formats::set_packer(user_, c.packer);
  user_.options = c.named ? formats::kOptionNamedMailbags : 0;
  setup_.BBSID = c.bbsid;
  setup_.Include = c.include;
  setup_.DEFER = true;  // no transfer: the archive stays to be looked at
  door_.call.node_char = c.node;
  door_.call.node_number = c.node - '0';
  for (const auto& f : c.present) touch(f);
  // DEFER settles on Save before the menu is reached, so no keys are needed and the archiver is
  // the only program called.
  EXPECT_EQ(pack(), Delivery::Saved);
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_EQ(calls()[0], c.args);
  EXPECT_TRUE(exists(c.archive)) << c.archive;
  EXPECT_NE(to_caller().find(std::string("File \" ") + c.archive + " \" = 7 bytes"),
            std::string::npos)
      << to_caller();
}

// An unnamed archive is passed as BAT1MAIL and the archiver adds its own extension, while a named
// one is passed with its full name, such as MYBBS__1.LXR. An empty BBSID on node 2 gives UNKNOWN2.
// The optional files follow the patterns only if they exist: with both ARC_ONLY.OMV and
// ZIP_ONLY.OMV present just ZIP_ONLY.OMV is listed, and a missing NEWS.TXT is left out.
INSTANTIATE_TEST_SUITE_P(
    Cases, PackCommandLines,
    ::testing::Values(PackCase{"pkzip",
                               formats::Packer::pkzip,
                               false,
                               "",
                               '1',
                               "",
                               {},
                               cat({"PKZIP", "-a", "BAT1MAIL"}, kPatterns1),
                               "BAT1MAIL.ZIP"},
                      PackCase{"lharc",
                               formats::Packer::lharc,
                               false,
                               "",
                               '1',
                               "",
                               {},
                               cat({"LHARC", "a", "-m", "BAT1MAIL"}, kPatterns1),
                               "BAT1MAIL.LZH"},
                      PackCase{"pkarc_code_1",
                               formats::Packer::pkarc,
                               false,
                               "",
                               '1',
                               "",
                               {},
                               cat({"PKARC", "a", "BAT1MAIL"}, kPatterns1),
                               "BAT1MAIL.ARC"},
                      PackCase{"named_unknown_node2",
                               formats::Packer::pkzip,
                               true,
                               "",
                               '2',
                               "",
                               {},
                               {"PKZIP", "-a", "UNKNOWN2.ZXR", "BAT2*.OMV", "????2*.OMV",
                                "SUMMARY2.OMV", "AREAS2.OMV", "ACCESS2.OMV"},
                               "UNKNOWN2.ZXR"},
                      PackCase{"named_bbsid_node1",
                               formats::Packer::lharc,
                               true,
                               "MYBBS__1",
                               '1',
                               "",
                               {},
                               cat({"LHARC", "a", "-m", "MYBBS__1.LXR"}, kPatterns1),
                               "MYBBS__1.LXR"},
                      PackCase{"zip_only_wins",
                               formats::Packer::none,
                               false,
                               "",
                               '1',
                               "NEWS.TXT",
                               {"NEWS.TXT", "ARC_ONLY.OMV", "ZIP_ONLY.OMV", "OORIGIN.OMV"},
                               cat(cat({"PKARC", "a", "BAT1MAIL"}, kPatterns1),
                                   {"NEWS.TXT", "ZIP_ONLY.OMV", "OORIGIN.OMV"}),
                               "BAT1MAIL.ARC"},
                      PackCase{"arc_only_and_missing_include", formats::Packer::none, false, "",
                               '1', "NEWS.TXT", Words{"ARC_ONLY.OMV"},
                               cat(cat({"PKARC", "a", "BAT1MAIL"}, kPatterns1), {"ARC_ONLY.OMV"}),
                               "BAT1MAIL.ARC"}),
    [](const auto& p) { return std::string(p.param.what); });

// The caller may have used another packer before, so the unnamed and the named archive are cleared
// for all four archive types, eight files in all, and not just for the packer in use now.
TEST_F(DownloadTest, StaleArchivesOfThisNodeAreDeletedBeforePacking) {
  setup_.BBSID = "MYBBS__1";
  setup_.DEFER = true;
  const Words stale = {"BAT1MAIL.ZIP", "MYBBS__1.ZXR", "BAT1MAIL.LZH", "MYBBS__1.LXR",
                       "BAT1MAIL.ARC", "MYBBS__1.AXR", "BAT1MAIL.ZOO", "MYBBS__1.OXR"};
  for (const auto& f : stale) touch(f, "old archive");
  touch("BAT2MAIL.ZIP", "another node's");
  EXPECT_EQ(pack(), Delivery::Saved);
  // BAT1MAIL.ARC is the one name that exists again, because this pack has just written it. Its
  // content, checked next, tells the new archive from the old one.
  for (const auto& f : stale) EXPECT_EQ(exists(f), f == "BAT1MAIL.ARC") << f;
  EXPECT_EQ(read(node_dir_ + "/BAT1MAIL.ARC"), "packed\n");
  // The clearing goes by this node's names, so an archive of node 2 must survive it.
  EXPECT_TRUE(exists("BAT2MAIL.ZIP"));
}

// One transfer: the line's speed, the lock setting and the typed keys, then the DSZ arguments and
// the pause they must lead to.
struct DszCase {
  uint32_t baud;
  uint16_t lock_baud;
  std::string keys;  // at the menu
  Words tail;        // DSZ's arguments after "CON handshake"
  // The pause before DSZ starts: 2000 at 2400 baud, 1000 at 9600 and 19200. The lock setting does
  // not change it.
  int slept_ms;
};

class DszCommandLines : public DownloadTest, public ::testing::WithParamInterface<DszCase> {};

TEST_P(DszCommandLines, ProtocolAndSpeedMakeTheTransferText) {
  const DszCase& c = GetParam();
  door_.call.baud = c.baud;
  setup_.LockBaud = c.lock_baud;
  // The keys are typed at the door's own console, which answers the menu in a remote call too.
  console_.push_keys(c.keys);
  EXPECT_EQ(pack(false), Delivery::Sent);
  ASSERT_EQ(calls().size(), 2u);
  EXPECT_EQ(calls()[1], cat({"DSZ", "CON", "handshake"}, c.tail));
  EXPECT_EQ(clock_.slept_ms, c.slept_ms + 500);  // and the quiet line after the transfer
}

// The handshake word is "on" for an unlocked line at 2400 and "both" at 9600, at 19200 or with
// LockBaud set. Keys 1, Y and G add -k for 1k blocks, and G sends with the same arguments as Y. In
// "aG" the a is no menu key and is passed over.
INSTANTIATE_TEST_SUITE_P(
    Cases, DszCommandLines,
    ::testing::Values(
        DszCase{2400, 0, "Z", {"on", "estimate", "0", "2400", "sz", "BAT1MAIL.ARC"}, 2000},
        DszCase{9600, 0, "Z", {"both", "estimate", "0", "9600", "sz", "BAT1MAIL.ARC"}, 1000},
        DszCase{2400, 1, "Z", {"both", "estimate", "0", "2400", "sz", "BAT1MAIL.ARC"}, 2000},
        DszCase{2400, 0, "1", {"on", "estimate", "0", "2400", "sx", "-k", "BAT1MAIL.ARC"}, 2000},
        DszCase{2400, 0, "X", {"on", "estimate", "0", "2400", "sx", "BAT1MAIL.ARC"}, 2000},
        DszCase{2400, 0, "Y", {"on", "estimate", "0", "2400", "sb", "-k", "BAT1MAIL.ARC"}, 2000},
        DszCase{
            19200, 0, "aG", {"both", "estimate", "0", "19200", "sb", "-k", "BAT1MAIL.ARC"}, 1000}),
    platform::testing::named_by([](const DszCase& c) {
      // The key alone would not do as a name, since Z occurs three times; with speed and lock
      // these become Z_2400, Z_9600 and Z_2400_lock_1.
      return c.keys + "_" + std::to_string(c.baud) +
             (c.lock_baud ? "_lock_" + std::to_string(c.lock_baud) : std::string());
    }));

TEST_F(DownloadTest, MenuOffersSaveOnlyToTheSysOp) {
  // The menu is kept in two halves because the Save line, when offered, goes between them.
  const std::string menu =
      "\r\nSelect a transfer protocol from the list below:\r\n\n"
      "     Zmodem    - the best we've got!\r\n"
      "     1k xmodem - almost 'y-modem'\r\n"
      "     Ymodem    - \"true\" y-modem batch\r\n"
      "     Xmodem    - or crc x-modem (slow!)\r\n"
      "     G-ymodem  - For MNP or V.42 modems ONLY\r\n";
  const std::string menu_end =
      "     Quit      - oops! I can't download...  Delete my file\r\n\r\n\nEnter the first "
      "character: ";
  console_.push_keys("SZ");  // S means nothing to an ordinary caller
  EXPECT_EQ(pack(), Delivery::Sent);
  EXPECT_NE(to_caller().find(menu + menu_end + "Z-modem\r\n"), std::string::npos) << to_caller();

  // Having the record's rights is enough for the Save line; caller_is_sysop stays unset here.
  sysop_record_ = true;  // the SysOp's own record
  // The text sent to the caller piles up over both packs, so the second one is judged by what
  // follows this point.
  std::string before = to_caller();
  console_.push_keys("S");
  EXPECT_EQ(pack(), Delivery::Saved);
  std::string second = to_caller().substr(before.size());
  EXPECT_EQ(second.substr(second.find("\r\nSelect")),
            menu + "     Save      - download file later\r\n" + menu_end +
                "Saved\r\n\nBe *SURE* to Download \"BAT1MAIL.ARC\" this call or it will be "
                "deleted!!\r\n");
  // The first pack's archive was deleted once sent, so this one is the archive that Save kept.
  EXPECT_TRUE(exists("BAT1MAIL.ARC"));
  EXPECT_TRUE(last_read_);
  EXPECT_EQ(calls().size(), 3u);  // PKARC, DSZ, PKARC: no transfer after Save
}

// The SysOp is known here by the call's own flag and not by the record, the other way to be
// offered Save. The same colour marks that vanish for a plain caller must come out as escape
// sequences.
TEST_F(DownloadTest, SaveByTheSysOpBlinksTheNameForAnAnsiCaller) {
  door_.call.ansi = true;
  door_.call.caller_is_sysop = true;
  console_.push_keys("S");
  EXPECT_EQ(pack(), Delivery::Saved);
  // The last sequence, 32, is the colour set once the archiver has succeeded; the ones before it
  // belong to the "Stand By" text.
  EXPECT_TRUE(
      to_caller().starts_with("\r\nPacking Your Mail with PKARC... \x1b[33m\x1b[41m\x1b[5m"
                              " * * * Please Stand By! * * * "
                              "\x1b[0m\x1b[1m\x1b[37m\x1b[40m\x1b[32m\r\n\n"))
      << to_caller();
  // Colour 36 is set before the menu on each round. The name blinks through code 5, and the 0;1;32
  // after it ends the blinking and returns to bright green.
  EXPECT_TRUE(
      to_caller().ends_with("\x1b[36m\r\nSelect a transfer protocol from the list below:"
                            "\r\n\n     Zmodem    - the best we've got!\r\n"
                            "     1k xmodem - almost 'y-modem'\r\n"
                            "     Ymodem    - \"true\" y-modem batch\r\n"
                            "     Xmodem    - or crc x-modem (slow!)\r\n"
                            "     G-ymodem  - For MNP or V.42 modems ONLY\r\n"
                            "     Save      - download file later\r\n"
                            "     Quit      - oops! I can't download...  Delete my file\r\n"
                            "\r\n\nEnter the first character: Saved\x1b[32m\r\n"
                            "\nBe *SURE* to Download \"\x1b[5mBAT1MAIL.ARC\x1b[0;1;32m\" "
                            "this call or it will be deleted!!\r\n"))
      << to_caller();
}

// Q is the caller's own choice, yet the messages have not reached him, so they must not count as
// read.
TEST_F(DownloadTest, QuitDeletesTheArchiveAndStopsTheLastReadUpdate) {
  console_.push_keys("Q");
  EXPECT_EQ(pack(), Delivery::Discarded);
  EXPECT_TRUE(to_caller().ends_with("Enter the first character: Quit & Discard File\r\n"));
  EXPECT_FALSE(exists("BAT1MAIL.ARC"));
  EXPECT_FALSE(last_read_);
  // Only the archiver ran: Q leaves the loop before a transfer is started.
  EXPECT_EQ(calls().size(), 1u);
  EXPECT_EQ(log().find("**DOWNLOAD**"), std::string::npos);
}

TEST_F(DownloadTest, ArchiverFailureIsReportedLocallyAndNothingIsSent) {
  for (const char* code : {"3", "0-"}) {  // a failure, and success without an archive
    SCOPED_TRACE(code);
    // Empties the record of program calls, so that the count below covers this round alone.
    std::filesystem::remove(bin_ / "calls");
    exit_codes("PKARC", {code});
    // The first round has lowered the flag, and the second would pass without proving anything if
    // it were not raised again.
    last_read_ = true;
    std::string before = to_caller();
    EXPECT_EQ(pack(true), Delivery::NotPacked);
    ASSERT_EQ(calls().size(), 1u);
    // The caller sees no more than a line break after the "Stand By" text; the error itself goes
    // to the local screen and the log.
    EXPECT_EQ(to_caller().substr(before.size()),
              "\r\nPacking Your Mail with PKARC...  * * * Please Stand By! * * * \r\n");
    EXPECT_NE(screen().find("**ERROR** Executing external 'PKARC' program - Please inform the "
                            "SysOp!!!"),
              std::string::npos)
        << screen();
    // The log holds the archiver's full arguments, which the message on the screen leaves out.
    EXPECT_TRUE(
        log().ends_with("  DVN **ERROR** Executing external program PKARC a BAT1MAIL "
                        "BAT1*.OMV ????1*.OMV SUMMARY1.OMV AREAS1.OMV ACCESS1.OMV\r\n"))
        << log();
    EXPECT_FALSE(last_read_);
  }
}

// Exit code 1 from DSZ leads to the question, and N then deletes the archive, so the outcome is
// the same as for Q at the menu.
TEST_F(DownloadTest, FailedTransferRefusedDeletesTheArchive) {
  exit_codes("DSZ", {"1"});
  console_.push_keys("N");
  EXPECT_EQ(pack(true), Delivery::Discarded);
  EXPECT_TRUE(
      to_caller().ends_with("\aStart the transfer protocol on your end now...\r\n\n"
                            "\r\n\a**ERROR** Executing transfer program!!!\r\n"
                            "\r\nSelect Protocol and Try Again? (Y/n) N\r\n"))
      << to_caller();
  EXPECT_FALSE(exists("BAT1MAIL.ARC"));
  EXPECT_FALSE(last_read_);
  // The line was released once and taken back even though DSZ failed, since the question about a
  // retry has to go out over it.
  EXPECT_EQ(line_.releases, 1);
  EXPECT_TRUE(line_.taken());
  EXPECT_EQ(log().find("**DOWNLOAD**"), std::string::npos);
}

// The first try uses the stored protocol without asking. After a failure that choice is dropped,
// so the caller can pick one that works better on his line.
TEST_F(DownloadTest, RetryAfterAFailedTransferShowsTheMenuEvenInAFastPack) {
  exit_codes("DSZ", {"1", "0"});
  // The y accepts the retry and the X answers the menu that follows.
  console_.push_keys("yX");
  EXPECT_EQ(pack(true), Delivery::Sent);
  EXPECT_NE(to_caller().find("(Y/n) \r\n\r\nSelect a transfer protocol from the list below:"),
            std::string::npos)
      << to_caller();
  EXPECT_TRUE(
      to_caller().ends_with("Enter the first character: X-modem(CRC)\r\n\r\n"
                            "\aStart the transfer protocol on your end now...\r\n\n"));
  // PKARC runs once and DSZ twice: the retry sends the archive that is already there.
  ASSERT_EQ(calls().size(), 3u);
  // Word 7 is the protocol's command, after DSZ, CON, handshake, on, estimate, 0 and 2400.
  EXPECT_EQ(calls()[1].at(7), "sz");
  EXPECT_EQ(calls()[2].at(7), "sx");
  EXPECT_TRUE(last_read_);
  EXPECT_FALSE(exists("BAT1MAIL.ARC"));
}

// DEFER is looked at before the stored protocol, so even a fast pack with Zmodem set starts no
// transfer. The warning about deletion is shown as well, since this caller is remote.
TEST_F(DownloadTest, DeferredDownloadIsSavedWithoutAsking) {
  setup_.DEFER = true;
  EXPECT_EQ(pack(true), Delivery::Saved);
  EXPECT_TRUE(to_caller().ends_with(
      "= 7 bytes\r\n\r\n\nBe sure to download your file - \" BAT1MAIL.ARC \" (7 bytes)\r\n"
      "NOTE: It will be deleted when you log off!!!\a\r\n\nSaved\r\n"
      "\nBe *SURE* to Download \"BAT1MAIL.ARC\" this call or it will be deleted!!\r\n"))
      << to_caller();
  EXPECT_TRUE(log().ends_with("  DVN **DOWNLOAD** PKARC User Defered D/L - 7 Messages\r\n"));
  EXPECT_TRUE(exists("BAT1MAIL.ARC"));
  EXPECT_TRUE(last_read_);
  // The one call is the archiver's.
  EXPECT_EQ(calls().size(), 1u);
}

TEST_F(DownloadTest, LocalCallerKeepsTheArchive) {
  // From here caller() is the door without a line, and pack() works on that one.
  make_local();
  formats::set_packer(user_, formats::Packer::pkzip);
  EXPECT_EQ(pack(true), Delivery::Saved);
  // A local caller has no line, so his texts are looked for on the screen instead.
  EXPECT_EQ(line_.sent(), "");
  EXPECT_NE(screen().find("File is \" BAT1MAIL.ZIP \" (7 bytes) - LOCAL Users Can't Download!"),
            std::string::npos)
      << screen();
  EXPECT_NE(screen().find("Shell to DOS and Copy File Before Log Off!!!"), std::string::npos);
  // The order to download and the warning after Save are for remote callers only, as a local one
  // has to copy the file himself.
  EXPECT_EQ(screen().find("You Must DownLoad"), std::string::npos);
  EXPECT_EQ(screen().find("Be *SURE*"), std::string::npos);
  EXPECT_TRUE(log().ends_with("  DVN **DOWNLOAD** Local PKZIP User Read 7 Messages\r\n")) << log();
  EXPECT_TRUE(exists("BAT1MAIL.ZIP"));
  EXPECT_TRUE(last_read_);
}

// Three things must hold together for this way out: SysOpOut is set, the caller is the SysOp and
// the call is local.
TEST_F(DownloadTest, SysOpOutputIsLeftUnpacked) {
  make_local();
  // Set through caller() because make_local() has already copied the call's facts; a change to
  // door_.call at this point would not reach the local door.
  caller().call.caller_is_sysop = true;
  setup_.SysOpOut = "C:\\OUT\\";
  EXPECT_EQ(pack(), Delivery::LeftUnpacked);
  EXPECT_NE(screen().find("Output (not packed) -=> 'C:\\OUT\\'"), std::string::npos) << screen();
  EXPECT_TRUE(log().ends_with("  DVN **SYSOPOUT** SysOp Sucked Out - 7 Messages\r\n")) << log();
  // The choice is made before the archiver is looked up, so no program runs at all.
  EXPECT_TRUE(calls().empty());
  EXPECT_TRUE(last_read_);
}

// The carrier has to drop while DSZ runs, which a program in the test's own process can bring
// about.
TEST_F(DownloadTest, CallerHangingUpDuringTheTransferIsACarrierLoss) {
  FakePrograms fake;
  fake.behave = [&](const std::string& name) {
    if (name == "DSZ") {
      line_.set_carrier(false);
      // With the carrier still up this exit code would lead to the question about a retry; with it
      // gone the call must end instead.
      return 1;
    }
    // The archive must really appear, because exit status 0 without one counts as a failed
    // archiver.
    touch("BAT1MAIL.ARC", "packed");
    return 0;
  };
  programs_ = &fake;
  // The call ends by an exception, so pack() does not return here; 102 is the code it carries, and
  // a normal return would give -1.
  EXPECT_EQ(ended([&] { pack(true); }), 102);
  EXPECT_TRUE(log().ends_with("  DVN ***ERROR*** CODE=102 -+- Carrier Lost!\r\n")) << log();
  EXPECT_EQ(log().find("**DOWNLOAD**"), std::string::npos);
}

// A receiver that missed the closing "OO" repeats its end frame when it next reads from the line,
// long after the line went quiet: the frame is answered as the sender would and is no key.
// Before this fix each of its 20 bytes was an answer to the question waiting for a key.
TEST_F(DownloadTest, AnEndFrameAfterTheTransferIsAnsweredAndIsNoKey) {
  FakePrograms fake;
  fake.behave = [&](const std::string& name) {
    if (name != "DSZ") touch("BAT1MAIL.ARC", "packed");
    return 0;
  };
  programs_ = &fake;
  EXPECT_EQ(pack(true), Delivery::Sent);
  // Marks the end of what the transfer itself sent, so that the answer to the late frame can be
  // told apart.
  const size_t before = line_.sent().size();
  // The text is split after \x18 because a hex escape runs on over the hex digits behind it and
  // would take in the B and the 0. The caller's y follows straight after the frame and must be the
  // first key the door sees.
  line_.arrive(std::string("**\x18") + "B0800000000022d\r\x8a" + "y");
  EXPECT_EQ(get_key(caller()), 'Y');
  // The two letters end the receiver's wait, and they are all that goes out for the frame.
  EXPECT_EQ(line_.sent().substr(before), "OO");
}

TEST_F(DownloadTest, WhatTheCallersReceiverSendsAfterTheTransferIsNoAnswer) {
  // The receiver's last frame and its repeat come a moment after DSZ has ended; the caller
  // answers only once he sees the next question.
  bool asked = false;
  // A pause hook runs once and is cleared before it is called, so this one sets itself again at
  // each pause until the question has been asked, and only then lets the Y arrive.
  std::function<void()> answer = [&] {
    if (asked) {
      line_.arrive("Y");
    } else {
      clock_.on_idle = answer;
    }
  };
  FakePrograms fake;
  fake.behave = [&](const std::string& name) {
    if (name == "DSZ") {
      // Set while DSZ runs, so the pause before the transfer cannot use it up. The first pause
      // after DSZ brings the frame and its repeat, then hands over to the waiting answer.
      clock_.on_idle = [&] {
        line_.arrive(
            "**\x18"
            "B0800000000022d\r\n**\x18"
            "B0800000000022d\r\n");
        clock_.on_idle = answer;
      };
      return 0;
    }
    touch("BAT1MAIL.ARC", "packed");
    return 0;
  };
  programs_ = &fake;
  EXPECT_EQ(pack(true), Delivery::Sent);
  // Raised only after the pack is over, so the Y comes during a pause of the key wait below and
  // cannot be thrown away with the receiver's frames.
  asked = true;
  // A byte left over from either frame would be returned here in place of the Y.
  EXPECT_EQ(get_key(caller()), 'Y');
}

// The real archiver adapters build the archive where OutPath says.
TEST_F(DownloadTest, RealArchiverPacksTheBundleIntoOutPath) {
  ::setenv("PATH", (std::string(OMV_BIN_DIR) + ":" + saved_path_).c_str(), 1);
  ::setenv("MAILDOOR_DRIVES", ("C=" + root_.path()).c_str(), 1);
  // The drive setting maps C: to the test's root, so C:\OUT is this directory.
  std::filesystem::create_directories(root_ / "OUT");
  for (const char* f : {"BAT1MAIL.OMV", "MAIL1IDX.OMV", "USER1.OMV", "SUMMARY1.OMV", "AREAS1.OMV",
                        "ACCESS1.OMV", "BAT2MAIL.OMV"})
    touch(f, std::string("content of ") + f);
  formats::set_packer(user_, formats::Packer::pkzip);
  // Given without a closing backslash, which has to be put in before the archive's name.
  setup_.OutPath = "C:\\OUT";
  // Keeps the archive on disk after the pack, where its contents can be listed.
  setup_.DEFER = true;
  EXPECT_EQ(pack(), Delivery::Saved);
  ::unsetenv("MAILDOOR_DRIVES");
  // The size is left open, since it depends on how the real archiver compresses.
  EXPECT_NE(to_caller().find("File \" C:\\OUT\\BAT1MAIL.ZIP \" = "), std::string::npos)
      << to_caller();
  ASSERT_TRUE(std::filesystem::exists(root_ / "OUT/BAT1MAIL.ZIP"));
  std::string list = root_ / "list.txt";
  // Lists the bare names one to a line and sorts them, so the order in which the archiver stored
  // them does not matter.
  std::string cmd = "unzip -Z1 '" + (root_ / "OUT/BAT1MAIL.ZIP") + "' | sort > '" + list + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  // The whole list is compared, so a missing file, one stored twice or node 2's BAT2MAIL.OMV would
  // all show up.
  EXPECT_EQ(read(list),
            "ACCESS1.OMV\nAREAS1.OMV\nBAT1MAIL.OMV\nMAIL1IDX.OMV\nSUMMARY1.OMV\nUSER1.OMV\n");
}

}  // namespace
}  // namespace maildoor::transfer
