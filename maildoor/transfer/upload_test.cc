// The reply upload on a fake line, with recording stand-ins for DSZ and mkomv.
#include "maildoor/transfer/upload.h"

#include <gtest/gtest.h>

#include "maildoor/transfer/transfer_test_support.h"
#include "platform/testing/case_names.h"

namespace maildoor::transfer {
namespace {

using Words = std::vector<std::string>;
using testing::FakePrograms;
using testing::TransferTest;

// The whole menu as the caller receives it, up to and including the prompt. Tests compare full
// transcripts with it, so a changed space or line end in the menu's text has to be repeated here.
const std::string kMenu =
    "Select a transfer protocol from the list below:\r\n\n"
    "     Zmodem    - the best there is!\r\n"
    "     1k xmodem - almost 'y-modem'\r\n"
    "     Ymodem    - \"true\" y-modem batch\r\n"
    "     Xmodem    - or crc x-modem (slow!)\r\n"
    "     G-ymodem  - For MNP or V.42 modems ONLY\r\n"
    "     Quit      - I don't have a mailbag bundle to upload...\r\n"
    "\r\n\nEnter the first character: ";
const std::string kQuestion = "\r\nWhat is the name of the file you are uploading? ";
const std::string kStart = "\r\n\aStart the transfer protocol on your end now...\r\n\n";
const std::string kThanks =
    "\r\nThank you for your Response!\r\n\nDON'T FORGET TO DELETE THE FILE YOU JUST\r\n\a\a"
    "UPLOADED TO PREVENT DUPLICATE MESSAGES!!\r\n\n";
// Ends with the retry question, so the key after it in a test's input answers Y or N. The same
// text follows when the upload directory cannot be used, not only when DSZ fails.
const std::string kFailed =
    "\r\n\a**ERROR** Executing transfer program!!!\r\n\r\nSelect Protocol and Try Again? (Y/n) ";

// Starts each test with a configured user whose protocol is still to be asked, so the menu
// appears, and with 4 mailbags counted, so a success shows as 5. DVN is created because the tests
// that leave InDir alone receive there.
class UploadTest : public TransferTest {
 protected:
  UploadTest() {
    // Without the marker upload_reply refuses before it shows the menu.
    formats::set_defaults_marker(user_);
    formats::set_protocol(user_, formats::Protocol::ask);
    user_.mailbags_uploaded = 4;
    std::filesystem::create_directories(root_ / "DVN");
  }
  bool upload() {
    // Records the count at the moment of saving, which proves the order as well as the save: {5}
    // means the count was raised first, {4} would mean it was saved too early.
    UploadRequest req{setup_, user_, [&] { saved_.push_back(user_.mailbags_uploaded); }, programs_};
    bool received = upload_reply(caller(), req);
    // Set only when upload_reply returns true, so it stays false when the call ends inside the
    // upload.
    if (received) reply_uploaded_ = true;
    return received;
  }

  bbsdata::SetupSettings setup_;
  formats::DoorUserRecord user_ = formats::new_door_user("JOE CALLER");
  std::vector<int> saved_;  // mailbags_uploaded at each save
  bool reply_uploaded_ = false;
  // Null leaves the system's programs in use, observed through calls(). A test that must act while
  // a program runs points this at a FakePrograms and looks at its runs instead.
  platform::Programs* programs_ = nullptr;
};

struct ReceiveCase {
  const char* keys;  // at the menu, then the file name
  uint32_t baud;
  Words args;  // DSZ's
  // False only for Zmodem in these cases; the other protocols put the typed name last on DSZ's
  // command line.
  bool asks_name;
};

class ReceiveLines : public UploadTest, public ::testing::WithParamInterface<ReceiveCase> {};

TEST_P(ReceiveLines, EachProtocolReceivesInTheUploadDirectory) {
  const ReceiveCase& c = GetParam();
  // Has to be set before the upload: the rate goes into DSZ's arguments and the handshake goes
  // with it, "on" in the 2400 cases and "both" at 9600 and 14400.
  door_.call.baud = c.baud;
  console_.push_keys(c.keys);
  EXPECT_TRUE(upload());
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_EQ(calls()[0], c.args);
  // DSZ gets a bare file name or none at all, so its working directory alone decides where the
  // mailbag lands.
  EXPECT_EQ(dirs(), Words{root_ / "DVN"});
  EXPECT_EQ(to_caller().find(kQuestion) != std::string::npos, c.asks_name) << to_caller();
  // The line is given up once, for the transfer program, and must be held again by the time
  // upload_reply returns.
  EXPECT_EQ(line_.releases, 1);
  EXPECT_TRUE(line_.taken());
}

// The keys of a case run straight on from the menu to the name: in "1REPLY.ZXR\r" the 1 picks the
// protocol and the rest is the file name. The leading a in "aGREPLY.ZXR\r" is no menu choice, and
// G is still taken after it. A name typed in small letters reaches DSZ unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReceiveLines,
    ::testing::Values(ReceiveCase{"Z",
                                  2400,
                                  {"DSZ", "handshake", "on", "restrict", "estimate", "0", "2400",
                                   "rz"},
                                  false},
                      ReceiveCase{"1REPLY.ZXR\r",
                                  2400,
                                  {"DSZ", "handshake", "on", "restrict", "estimate", "0", "2400",
                                   "rx", "-k", "REPLY.ZXR"},
                                  true},
                      ReceiveCase{"Xreply.zxr\r",
                                  9600,
                                  {"DSZ", "handshake", "both", "restrict", "estimate", "0", "9600",
                                   "rx", "reply.zxr"},
                                  true},
                      ReceiveCase{"YREPLY.ZXR\r",
                                  2400,
                                  {"DSZ", "handshake", "on", "restrict", "estimate", "0", "2400",
                                   "rb", "REPLY.ZXR"},
                                  true},
                      ReceiveCase{"aGREPLY.ZXR\r",
                                  14400,
                                  {"DSZ", "handshake", "both", "restrict", "estimate", "0", "14400",
                                   "rb", "-g", "REPLY.ZXR"},
                                  true}),
    platform::testing::named_by([](const ReceiveCase& c) {
      return std::string(c.keys) + "_" + std::to_string(c.baud);
    }));

TEST_F(UploadTest, ZmodemUploadIsThankedLoggedAndCounted) {
  console_.push_keys("Z");
  EXPECT_TRUE(upload());
  // Compares the complete transcript, which also shows that no file name is asked for between the
  // choice and the start message.
  EXPECT_EQ(to_caller(), kMenu + "Z-modem\r\n" + kStart + kThanks);
  EXPECT_TRUE(reply_uploaded_);
  EXPECT_EQ(user_.mailbags_uploaded, 5);
  EXPECT_EQ(saved_, std::vector<int>{5});
  EXPECT_TRUE(log().ends_with("  DVN **UPLOAD** User Uploaded New Response Mailbag\r\n")) << log();
  EXPECT_EQ(clock_.slept_ms, 2000 + 500);  // the pause before it, the quiet line after it
  EXPECT_EQ(calls().size(), 1u);           // MKOMV is off: no importer
}

TEST_F(UploadTest, RefusedWithoutConfigurationOrOnALocalCall) {
  formats::clear_default_areas(user_);
  EXPECT_FALSE(upload());
  EXPECT_EQ(to_caller(), "\r\nYou can't upload without configuring first!\r\n");

  // Puts the marker back, so that the second refusal can come only from the call being local.
  formats::set_defaults_marker(user_);
  make_local();
  EXPECT_FALSE(upload());
  std::string screen;
  // A local call has its message on the console, so all 25 rows are joined and searched, wherever
  // the text stands.
  for (int r = 1; r <= 25; ++r) screen += console_.screen().row_text(r);
  EXPECT_NE(screen.find("You can't upload when logged on locally!"), std::string::npos) << screen;
  EXPECT_TRUE(calls().empty());
  EXPECT_FALSE(reply_uploaded_);
}

TEST_F(UploadTest, SavedProtocolSkipsTheMenuOnceAndRetryShowsIt) {
  formats::set_protocol(user_, formats::Protocol::ymodem);
  exit_codes("DSZ", {"1"});
  // The saved protocol uses up no menu key, so the input starts with the file name. Y then accepts
  // the retry, which brings up the menu in spite of the saved protocol, and Q leaves it.
  console_.push_keys("REPLY.ZXR\rYQ");
  EXPECT_FALSE(upload());
  EXPECT_EQ(to_caller(), "Y-modem\r\n" + kQuestion + "REPLY.ZXR\r" + kStart + kFailed + "\r\n" +
                             kMenu + "Quit\r\n");
  EXPECT_FALSE(reply_uploaded_);
  EXPECT_TRUE(saved_.empty());
  EXPECT_EQ(log().find("**UPLOAD**"), std::string::npos);
}

TEST_F(UploadTest, FailedTransferGivenUpWithN) {
  exit_codes("DSZ", {"2"});
  // Z picks the protocol and n declines the retry; the answer is echoed as a capital N.
  console_.push_keys("Zn");
  EXPECT_FALSE(upload());
  EXPECT_TRUE(to_caller().ends_with(kFailed + "N\r\n")) << to_caller();
  EXPECT_EQ(user_.mailbags_uploaded, 4);
  EXPECT_TRUE(saved_.empty());
  // Nothing was stored (the transfer program says so with its code): the SysOp's diagnostic
  // says how it ended, and no error line of a failed program follows it.
  EXPECT_TRUE(
      log().ends_with(" DVN diagnostic: DSZ handshake on restrict estimate 0 2400 rz: "
                      "ended with exit status 2\r\n"))
      << log();
  EXPECT_EQ(log().find("**ERROR**"), std::string::npos) << log();
  EXPECT_EQ(log().find("**UPLOAD**"), std::string::npos);
}

TEST_F(UploadTest, FileNameMustBeAPlainDosName) {
  // X picks the protocol, then five names are refused before REPLY.ZXR is taken: one with a path,
  // one with a leading dash that could pass for an option of DSZ, one with a drive, an empty one,
  // and one with 11 characters where 8 are allowed.
  console_.push_keys("X..\\EVIL.ZXR\r-R\rC:REPLY\r\rTOOLONGNAME\rREPLY.ZXR\r");
  EXPECT_TRUE(upload());
  // One run in all: a refused name brings the question back and never starts DSZ.
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_EQ(calls()[0].back(), "REPLY.ZXR");
  const std::string bad =
      "\r\n\aPlease give a plain file name: up to 8 characters, then a dot and up to 3 more.\r\n";
  EXPECT_NE(to_caller().find(kQuestion + "..\\EVIL.ZXR\r" + bad + kQuestion + "-R\r" + bad +
                             kQuestion + "C:REPLY\r" + bad + kQuestion + "\r" + bad + kQuestion +
                             "TOOLONGNAME\r" + bad + kQuestion + "REPLY.ZXR\r" + kStart),
            std::string::npos)
      << to_caller();
}

TEST_F(UploadTest, ImporterRunsWithTheLogClosedAndItsCodeShown) {
  setup_.MKOMV = true;
  setup_.InDir = "C:\\IN";
  std::filesystem::create_directories(root_ / "IN");
  FakePrograms fake;
  // Starts as true, so the later check passes only if the importer really ran and found the log
  // closed.
  bool log_open_for_importer = true;
  fake.behave = [&](const std::string& name) {
    if (name != "mkomv") return 0;
    log_open_for_importer = door_.log.is_open();
    // A code other than 0 from the importer is shown to the caller as (3), yet the upload still
    // counts as received and is thanked, logged and saved.
    return 3;
  };
  programs_ = &fake;
  console_.push_keys("Z");
  EXPECT_TRUE(upload());
  ASSERT_EQ(fake.runs.size(), 2u);
  EXPECT_EQ(fake.runs[0].cwd, root_ / "IN");
  EXPECT_EQ(fake.runs[1].name, "mkomv");
  EXPECT_TRUE(fake.runs[1].args.empty());
  // The importer runs in the node directory, not in the upload directory: load_board looks for
  // DORINFO1.DEF in the current directory.
  EXPECT_EQ(fake.runs[1].cwd, node_dir_);
  EXPECT_FALSE(log_open_for_importer);
  EXPECT_TRUE(door_.log.is_open());
  EXPECT_TRUE(
      to_caller().ends_with(kStart + "One moment please - processing mailbag...(3)\r\n" + kThanks))
      << to_caller();
  // With the importer run, 2000 ms more than the 2000 + 500 of a plain upload.
  EXPECT_EQ(clock_.slept_ms, 2000 + 500 + 2000);
  EXPECT_TRUE(log().ends_with("  DVN **UPLOAD** User Uploaded New Response Mailbag\r\n"));
  EXPECT_EQ(saved_, std::vector<int>{5});
}

TEST_F(UploadTest, MissingUploadDirectoryIsSaidToTheSysOpAndFailsWithoutAReceive) {
  // Received into the node directory, the mailbag would wait where no importer looks.
  setup_.InDir = "C:\\NOWHERE";
  std::string said;
  door_.diagnostic_out = [&](std::string_view text) { said += text; };
  // Z passes the menu and N answers the retry question: an unusable directory is put to the caller
  // like a failed transfer. It is found out before the start message, so the caller is never told
  // to begin sending.
  console_.push_keys("ZN");
  EXPECT_FALSE(upload());
  EXPECT_TRUE(calls().empty());
  const std::string why =
      "the upload directory (InDir) cannot be used: C:\\NOWHERE: " + (root_ / "NOWHERE") +
      ": No such file or directory; MAILDOOR_DRIVES=C=" + root_.path();
  EXPECT_EQ(said, "maildoor: " + why + "\n");
  EXPECT_TRUE(to_caller().ends_with(kFailed + "N\r\n")) << to_caller();
  EXPECT_EQ(to_caller().find(kStart), std::string::npos);
  EXPECT_TRUE(log().ends_with("DVN diagnostic: " + why + "\r\n")) << log();
}

TEST_F(UploadTest, CallerHangingUpDuringTheTransferIsACarrierLoss) {
  FakePrograms fake;
  fake.behave = [&](const std::string&) {
    // Carrier drops while the program is running. Exit code 1 alone would lead to the retry
    // question; the lost carrier takes precedence and ends the call with code 102, with no second
    // run and nothing saved.
    line_.set_carrier(false);
    return 1;
  };
  programs_ = &fake;
  console_.push_keys("Z");
  EXPECT_EQ(ended([&] { upload(); }), 102);
  EXPECT_EQ(fake.runs.size(), 1u);
  EXPECT_FALSE(reply_uploaded_);
  EXPECT_TRUE(saved_.empty());
  EXPECT_TRUE(log().ends_with("  DVN ***ERROR*** CODE=102 -+- Carrier Lost!\r\n")) << log();
}

}  // namespace
}  // namespace maildoor::transfer
