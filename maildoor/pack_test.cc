// The pack on a sample system in a temporary directory, with the door on a fake console, line
// and clock.
#include "maildoor/pack.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <utility>

#include "formats/bbs_users.h"
#include "maildoor/call/call_state.h"
#include "maildoor/call/end_call.h"
#include "maildoor/call/fossil.h"
#include "maildoor/call/output.h"
#include "maildoor/door_steps.h"
#include "maildoor/testing/door_fixture.h"
#include "platform/clock.h"
#include "platform/testing/case_names.h"
#include "platform/testing/fake_console.h"
#include "platform/testing/fake_line.h"
#include "platform/testing/file_bytes.h"
#include "platform/testing/temp_dir.h"
#include "tools/sample_messages.h"
#include "tools/sample_system.h"

namespace maildoor {
namespace {

using platform::testing::slurp;
using platform::testing::u16;
using platform::testing::u32;

namespace fs = std::filesystem;

// Keeps the bundle as it stood when it would have been packed; the clean-up deletes it after.
class RecordingTransfer final : public PackTransfer {
 public:
  explicit RecordingTransfer(fs::path node) : node_(std::move(node)) {}
  // Stands in for the reply upload without touching any file. The flag is assigned, not just set,
  // so reply_uploaded follows receive_reply whether it was true before or not.
  void upload_reply(Caller&, CallProgress& v) override {
    ++uploads;
    v.reply_uploaded = receive_reply;
  }
  bool pack_and_send(Caller&, const CallProgress&, unsigned packed) override {
    // One element for each call, so an empty vector tells a test that deliver never reached the
    // transfer at all, which is different from a call with a count.
    packed_counts.push_back(packed);
    // Runs before the copies below are taken and before pack writes the read marks, so a test can
    // spoil the disk at exactly that moment.
    if (on_send) on_send();
    // A file that does not exist gets no entry in the map. The copies have to be taken here
    // because end_pack runs the clean-up before run_pack gets control back.
    for (const char* name :
         {"BAT1MAIL.OMV", "MAIL1IDX.OMV", "SUMMARY1.OMV", "AREAS1.OMV", "USER1.OMV", "ACCESS1.OMV"})
      if (fs::exists(node_ / name)) bundle[name] = slurp(node_ / name);
    // False makes deliver report no hand-over: no read marks, no last-read question, no counters,
    // and an ending as if nothing had been packed.
    return sent;
  }
  fs::path node_;
  bool receive_reply = false;
  bool sent = true;
  std::function<void()> on_send;  // run as the bundle is handed over
  int uploads = 0;
  std::vector<unsigned> packed_counts;
  std::map<std::string, std::string> bundle;
};

// Messages 1 to 3 count as read before the call, so start() offers 4 as the start number.
constexpr uint16_t kHighRead = 3;

// Ann Able, record 1, with saved default areas 1 and 2; area 3 needs a flag she lacks.
sample::System small_system() {
  sample::System s;
  s.areas = {{1, "Local Chat", "CHAT", 0, 10, {}, 0},
             {2, "Tech Talk", "TECH", 0, 10, {}, 0},
             {3, "Secret", "SECRET", 0, 10, {0, 0x01, 0, 0}, 0}};
  // Ann's second flag byte is 0 while area 3 asks for 0x01 in that byte, which closes the area to
  // her.
  s.users = {{"Sam Sysop", 0, {0xFF, 0xFF, 0xFF, 0xFF}, "01-01-90"},
             {"Ann Able", kHighRead, {0x80, 0, 0, 0}, "02-03-90"}};
  // Counts from zero: users[1] is Ann. The readers of the user files below skip one record for the
  // same reason, so a change here must be carried over to them.
  s.caller = 1;
  s.netmail_board = 0;  // every area an echo
  s.security_level = 50;
  s.door_users = {{"Ann Able", 4, {1, 2}, 0}};
  // Numbered from 1 in this order. With 3 as the last read, messages 4 to 8 are new; 7 lies in the
  // closed area, and 6 is Ann's own, which is counted as available but not packed. That leaves 4,
  // 5 and 8 for the bundle.
  std::vector<sample::HudsonMessage> m = {
      {.from = "Bob", .to = "All", .subject = "old", .area = 1, .text = "Old\r"},
      {.from = "Bob", .to = "All", .subject = "old", .area = 1, .text = "Old\r"},
      {.from = "Bob", .to = "All", .subject = "old", .area = 1, .text = "Old\r"},
      {.from = "Bob", .to = "Ann Able", .subject = "hi Ann", .area = 1, .text = "Hello\r"},
      {.from = "Carl", .to = "All", .subject = "tech", .area = 2, .text = "Tech\r"},
      {.from = "Ann Able", .to = "All", .subject = "mine", .area = 2, .text = "Mine\r"},
      {.from = "Dan", .to = "All", .subject = "secret", .area = 3, .text = "Secret\r"},
      {.from = "Eve", .to = "All", .subject = "chat", .area = 1, .text = "Chat\r"},
  };
  s.extras.push_back(sample::hudson_base(m));
  return s;
}

// A test calls start(), then changes values_, state_ or transfer_ and queues its keys, then calls
// run_pack() and reads the results back from the disk, the screen or the line. Changes made before
// start() may be overwritten by it.
class PackTest : public ::testing::Test {
 protected:
  PackTest() {
    // Lets mktime work out daylight saving itself, both in save_counters and in the test that
    // repeats its calculation.
    clock_.local.tm_isdst = -1;
    dir_ = platform::testing::make_temp_dir("pack-");
  }
  ~PackTest() override { fs::remove_all(dir_); }

  // Loads the system through the door's own start-up steps and runs the header scan and the area
  // check.
  void start(sample::System sys, bool remote = false) {
    sys.remote = remote;
    sys.setup_lines.clear();  // the pack runs on the default settings
    layout_ = *sample::write_system(sys, dir_.string());
    node_ = layout_.node;
    paths_.emplace(platform::DosPaths::parse_drives(layout_.drives), layout_.node);

    // A local call has no line behind it, so its keys come from the fake console alone. A remote
    // call gets line_ here and its port and baud below; all of them have to agree.
    fossil_ = std::make_unique<LineFossil>(remote ? &line_ : nullptr, console_);
    door_ = std::make_unique<Caller>(*fossil_, console_, clock_, *paths_);
    door_->call.caller_name = sys.users[sys.caller].name;
    door_->call.security_level = sys.security_level;
    door_->call.ansi = false;
    if (remote) {
      door_->call.port = 0;
      door_->call.baud = 2400;
    }
    door_->state = &state_;
    // These steps fill state_, and everything after them builds on it: the base, the areas, the
    // BBS files, Ann's door record and her last-read number. They must therefore run before the
    // first use of state_.base.
    BbsStartupSteps steps;
    steps.read_exit_information(*door_, state_);
    steps.load_configuration(*door_, state_);
    steps.read_setup(*door_, state_);
    // The pack scan needs the message texts, and pack itself only closes them, with close_text
    // after the last-read question.
    ASSERT_TRUE(state_.base->open_text_files());
    user_file_.emplace(state_.bbs_access, state_.bbs);
    files_.emplace(*paths_, "");
    // The pack expects its three main files to be open already; it creates only the side files,
    // through files_. The '1' becomes the digit in names such as BAT1MAIL.OMV.
    messages_ = std::move(*bundle::create_bundle_file(*files_, bundle::BundleFile::messages, '1'));
    index_ = std::move(*bundle::create_bundle_file(*files_, bundle::BundleFile::index, '1'));
    summary_sink_ =
        std::move(*bundle::create_bundle_file(*files_, bundle::BundleFile::summary, '1'));
    summary_.emplace(*summary_sink_);
    bundle::WriterCall wc;
    wc.caller_name = door_->call.caller_name;
    wc.sysop_record = state_.sysop_record;
    writer_.emplace(wc, *messages_, *index_, *summary_,
                    [this](std::string_view t) { send_text(*door_, t); });

    values_.start_number = static_cast<uint16_t>(state_.last_read + 1);
    // Keeps the number first offered, here 4, because an answer to the start question changes
    // start_number only. After typing 900 the scan is given 900 and 4.
    values_.first_start = values_.start_number;
    // Far above the eight messages of the sample, so the maximum limits nothing unless a test
    // lowers it.
    values_.allowance = 100;
    DoorConsoleOutput console(*door_);
    // These two scans get Ann's real flags, which decide what she may read; the scan inside pack
    // is handed empty flags.
    auto caller = scan_caller(*door_, state_.sysop_record, state_.caller_flags,
                              state_.door_user.record.options);
    console_.push_keys("\r");  // the pause after the listing of mail to the caller
    auto scanned = bundle::header_scan(*state_.base, state_.areas, caller, values_.start_number,
                                       *summary_, console);
    values_.total_new = scanned.total_new;
    values_.resume_position = scanned.resume_position;
    // Must follow the header scan: area_check is given no message base, so it can only count from
    // what that scan left in the areas. For the sample it gives 4 of the 5 new messages.
    values_.available = bundle::area_check(state_.areas, caller, state_.door_user.record, console);
    screen_before_pack_ = console_.screen().row_text(1);
    // Made last and afresh, so a test must set sent, receive_reply or on_send after start().
    transfer_.emplace(node_);
  }

  int run_pack() {
    // Mostly references into the fixture, so a test sees what the pack changed. The qwk pointer
    // stays null, which makes deliver write the side files of the bundle.
    PackContext parts{.base = *state_.base,
                      .areas = state_.areas,
                      .writer = *writer_,
                      .files = *files_,
                      .settings = state_.settings,
                      .bbs_access = state_.bbs_access,
                      .system = state_.bbs,
                      .door_user = state_.door_user,
                      .door_user_file = *user_file_,
                      .user_record_number = state_.user_record_number,
                      .sysop_record = state_.sysop_record,
                      .last_read = state_.last_read,
                      .point = door_->shown_point,
                      .transfer = *transfer_};
    // pack does not return; the end of the call arrives here as an exception that carries the exit
    // code.
    try {
      pack(*door_, values_, parts);
    } catch (const CallEnded& e) {
      return e.code;
    }
    // Satisfies the function's return type. No ending uses -1, so it could not be taken for a real
    // exit code.
    return -1;
  }
  // Joins what was sent with what still waits in the line, since the call may end before the queue
  // is empty. The test chooses the source with to_caller_; a remote start() does not set it.
  std::string shown() { return to_caller_ ? line_.sent() + line_.queued() : local_text(); }
  // Only what still stands on the screen can be found, and a text that runs over two rows is split
  // by the newline added here.
  std::string local_text() {
    std::string all;
    for (int r = 1; r <= 25; ++r) all += console_.screen().row_text(r) + "\n";
    return all;
  }
  // Read from the disk rather than from state_, so it shows what was really saved. Ann's is the
  // second record, so the file must hold at least two.
  formats::DoorUserRecord saved_record() {
    std::string f = slurp(fs::path(layout_.node) / "DVN_CONF.SYS");
    auto bytes = std::as_bytes(
        std::span<const char>(f.data() + formats::kDoorUserSize, formats::kDoorUserSize));
    return *formats::decode_door_user(bytes);
  }
  uint16_t exit_info_high() {
    return u16(slurp(fs::path(node_) / "EXITINFO.BBS"), formats::kExitInfoHighRead);
  }
  uint16_t users_high() {
    return u16(slurp(fs::path(layout_.system) / "USERS.BBS"),
               formats::kBbsUserSize + formats::kBbsUserHighRead);
  }
  // One count for each message header in file order, so message n is at index n - 1. An incomplete
  // header at the end is ignored.
  std::vector<uint16_t> times_read() {
    std::string b = slurp(fs::path(layout_.msgbase) / "MSGHDR.BBS");
    std::vector<uint16_t> out;
    for (size_t i = 0; i + formats::kHudsonHeaderSize <= b.size(); i += formats::kHudsonHeaderSize)
      out.push_back(u16(b, i + formats::kHudsonTimesReadAt));
    return out;
  }

  fs::path dir_;
  sample::Layout layout_;
  std::string node_;
  std::optional<platform::DosPaths> paths_;
  std::optional<bbsdata::DoorUserFile> user_file_;
  platform::FakeLine line_;
  platform::FakeConsole console_{25};
  door_testing::FakeClock clock_;
  std::unique_ptr<LineFossil> fossil_;
  std::unique_ptr<Caller> door_;
  // After the caller, so that it goes before it.
  CallState state_;
  std::optional<bundle::DiskBundleFiles> files_;
  // Members are destroyed in reverse order, so the writer and the summary go before the sinks they
  // write through. Keep these declarations in this order.
  std::unique_ptr<bundle::ByteSink> messages_, index_, summary_sink_;
  std::optional<bundle::Summary> summary_;
  std::optional<bundle::BundleWriter> writer_;
  CallProgress values_;
  std::optional<RecordingTransfer> transfer_;
  std::string screen_before_pack_;
  bool to_caller_ = false;
};

TEST_F(PackTest, FullLocalPackEndToEnd) {
  start(small_system());
  EXPECT_EQ(values_.total_new, 5);  // messages 4 to 8
  EXPECT_EQ(values_.available, 4);  // area 3 is closed
  const formats::DoorUserRecord before = saved_record();
  // A local call gets no reply question and the maximum is not asked by default, so the first key
  // already answers the start question.
  console_.push_keys("\rY");  // the offered start number, then Y to the last-read question
  EXPECT_EQ(run_pack(), 1);

  // The bundle as it went to packing: messages 4, 5 and 8 (Ann's own and the closed area's
  // left out), an index entry for each pointing at its To: line, and the side files.
  ASSERT_EQ(transfer_->packed_counts, std::vector<unsigned>{3});
  const std::string& mail = transfer_->bundle["BAT1MAIL.OMV"];
  const std::string& idx = transfer_->bundle["MAIL1IDX.OMV"];
  // Three entries of 12 bytes each.
  ASSERT_EQ(idx.size(), 36u);
  std::vector<uint16_t> numbers;
  for (size_t i = 0; i < idx.size(); i += bundle::kIndexEntrySize) {
    numbers.push_back(u16(idx, i));
    // Bytes 8 to 11 of an entry hold an offset into the message file. Nine characters are
    // compared: six spaces and "To:".
    EXPECT_EQ(mail.substr(u32(idx, i + 8), 9), "      To:");
  }
  EXPECT_EQ(numbers, (std::vector<uint16_t>{4, 5, 8}));
  EXPECT_EQ(u16(idx, 4), 1);  // message 4 is to Ann
  EXPECT_TRUE(mail.starts_with("=-=-=-=-"));
  EXPECT_TRUE(mail.ends_with("\r\n=-=-=-=-=-=-=\r\n"));
  EXPECT_NE(
      transfer_->bundle["SUMMARY1.OMV"].find("\r\n\r\nMessages that you selected to read\r\n\r\n"),
      std::string::npos);
  EXPECT_EQ(transfer_->bundle["USER1.OMV"].size(), 43u);
  EXPECT_EQ(transfer_->bundle["ACCESS1.OMV"].size(), 1407u);
  EXPECT_TRUE(transfer_->bundle["AREAS1.OMV"].starts_with("||Local Chat|CHAT|Tech Talk|TECH|||"));

  // Only indexes 3, 4 and 7 grow, which are messages 4, 5 and 8. Moving the last-read number past
  // 6 and 7 does not mark those two as read.
  EXPECT_EQ(times_read(), (std::vector<uint16_t>{0, 0, 0, 1, 1, 0, 0, 1}));
  formats::DoorUserRecord after = saved_record();
  EXPECT_EQ(after.messages_downloaded, before.messages_downloaded + 3);
  EXPECT_EQ(after.mailbags_downloaded, before.mailbags_downloaded + 1);
  std::tm t = clock_.local_now();
  EXPECT_EQ(after.last_download_time, static_cast<uint32_t>(std::mktime(&t)));

  // The new pointer is the highest number in the whole base, not the last message packed. It is
  // stored in EXITINFO.BBS, USERS.BBS and LASTREAD.BBS, and all three must agree.
  EXPECT_EQ(exit_info_high(), 8);
  EXPECT_EQ(users_high(), 8);
  std::string lastread = slurp(fs::path(layout_.msgbase) / "LASTREAD.BBS");
  // Ann's row starts one record in and holds 200 numbers of 16 bits. All of them move to 8,
  // including those of areas the sample does not define. ASSERT stops at the first wrong one.
  for (int a = 0; a < 200; ++a)
    ASSERT_EQ(u16(lastread, formats::kLastReadSize + 2 * static_cast<size_t>(a)), 8);
  for (const char* gone : {"BAT1MAIL.OMV", "MAIL1IDX.OMV", "SUMMARY1.OMV", "AREAS1.OMV"})
    EXPECT_FALSE(fs::exists(fs::path(node_) / gone)) << gone;
  std::string screen = local_text();
  EXPECT_NE(screen.find("There are a Total of 5 New Messages - 4 Available to be Read by You"),
            std::string::npos);
  EXPECT_NE(screen.find("\"Last Message Number Read\" for You has been Updated to 8"),
            std::string::npos);
}

TEST_F(PackTest, NothingFoundLeavesNoBundleAndSavesNothing) {
  start(small_system());
  const std::string user_file = slurp(fs::path(layout_.node) / "DVN_CONF.SYS");
  console_.push_keys("900\r");  // above every message
  // A start of 900 lies above the high number 8, so fill_bundle skips the scan and
  // last_read_allowed stays false. Nothing is packed and no reply came in, which gives the ending
  // Declined.
  EXPECT_EQ(run_pack(), 0);
  EXPECT_TRUE(transfer_->packed_counts.empty());
  EXPECT_EQ(slurp(fs::path(layout_.node) / "DVN_CONF.SYS"), user_file);
  EXPECT_EQ(exit_info_high(), kHighRead);
  EXPECT_EQ(times_read(), std::vector<uint16_t>(8, 0));
  for (const char* gone : {"BAT1MAIL.OMV", "MAIL1IDX.OMV", "SUMMARY1.OMV"})
    EXPECT_FALSE(fs::exists(fs::path(node_) / gone)) << gone;
  std::string screen = local_text();
  EXPECT_NE(screen.find("You didn't read any messages - Output deleted"), std::string::npos);
  // Both the question and the confirmation contain these words, so one search rules out both.
  EXPECT_EQ(screen.find("Last Message Number Read"), std::string::npos);
}

// A bundle the caller never got is no delivery: no counter grows and the BBS hears that no mail
// was packed.
TEST_F(PackTest, FailedDownloadKeepsThePointersAndTheCounters) {
  start(small_system());
  const formats::DoorUserRecord before = saved_record();
  transfer_->sent = false;
  // One key is enough: the failed hand-over clears last_read_allowed, so no last-read question
  // follows.
  console_.push_keys("\r");
  EXPECT_EQ(run_pack(), 0);
  EXPECT_EQ(exit_info_high(), kHighRead);
  const formats::DoorUserRecord after = saved_record();
  EXPECT_EQ(after.mailbags_downloaded, before.mailbags_downloaded);
  EXPECT_EQ(after.messages_downloaded, before.messages_downloaded);
  EXPECT_EQ(after.last_download_time, before.last_download_time);
  // Mail that did not reach the caller is not marked read.
  EXPECT_EQ(times_read(), std::vector<uint16_t>(8, 0));
}

// Turns every descriptor this process holds on a file named `name` read-only, as a disk that
// fails the door's next writes and locks there would.
void fail_writes_to(std::string_view name) {
  for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const fs::path target = fs::read_symlink(fd.path(), ec);
    // Pipes and sockets also appear in this directory, but their link targets do not end in the
    // wanted file name.
    if (ec || target.filename() != name) continue;
    const int read_only = ::open(target.c_str(), O_RDONLY);
    ASSERT_GE(read_only, 0);
    // Replaces the file behind the same descriptor number, so the door keeps using its descriptor
    // and notices only when a write is refused.
    ASSERT_GE(::dup2(read_only, std::stoi(fd.path().filename().string())), 0);
    ::close(read_only);
  }
}

// The caller has the mail, so read marks that cannot be written leave a delivered call: the same
// ending, the pointers moved, the counters saved, and the SysOp told why the base is unmarked.
TEST_F(PackTest, ReadMarksThatCannotBeWrittenAreReportedAndTheCallGoesOn) {
  start(small_system());
  std::vector<std::string> said;
  door_->diagnostic_out = [&said](std::string_view t) { said.emplace_back(t); };
  const fs::path log = fs::path(node_) / "SYSTEM.LOG";
  // start() opens no log, and the diagnostic is expected there as well as in diagnostic_out.
  ASSERT_TRUE(door_->log.open(log.string()));
  // At the hand-over the pack scan has finished with the headers and mark_read comes next, so only
  // the marks are hit.
  transfer_->on_send = [] { fail_writes_to("MSGHDR.BBS"); };
  console_.push_keys("\rY");
  EXPECT_EQ(run_pack(), 1);
  EXPECT_EQ(times_read(), std::vector<uint16_t>(8, 0));
  EXPECT_EQ(exit_info_high(), 8);
  EXPECT_EQ(saved_record().mailbags_downloaded, 1);
  const std::string why =
      "the messages handed over could not all be marked read in MSGHDR.BBS and MSGTOIDX.BBS: "
      "I/O error";
  // Comparing the whole vector also proves that the failure is reported just once.
  EXPECT_EQ(said, std::vector<std::string>{"maildoor: " + why + "\n"});
  EXPECT_NE(slurp(log).find("DVN diagnostic: " + why), std::string::npos) << slurp(log);
}

// L at the default-groups question: no start question, no last-read question, the countdown.
struct LogoffCase {
  bool key;
  bool reply;
  // Three messages are packed in each case, so only the key and the reply decide: a cancelled
  // countdown ends with 1 or 3, a completed one with 5 or 6.
  int code;
};
class LogoffTest : public PackTest, public ::testing::WithParamInterface<LogoffCase> {};

TEST_P(LogoffTest, PointersMoveWithoutAskingAndTheCountdownEnds) {
  start(small_system(), true);
  to_caller_ = true;
  // Must be waiting before the pack starts, because the reply question is the first thing a remote
  // caller is asked.
  line_.arrive(GetParam().reply ? "Y" : "N");
  transfer_->receive_reply = GetParam().reply;
  values_.defaults_accepted = true;
  values_.straight_to_pack = true;
  // Makes last_read_question take Y as the answer without asking, and makes end_pack run the
  // countdown.
  values_.logoff_after = true;
  // The key comes during the countdown: the input buffer is purged before it.
  if (GetParam().key) clock_.on_second = [this] { line_.arrive("x"); };
  EXPECT_EQ(run_pack(), GetParam().code);
  EXPECT_EQ(exit_info_high(), 8);
  std::string sent = shown();
  EXPECT_EQ(sent.find("Do you want to Update"), std::string::npos);
  EXPECT_NE(sent.find("\"Last Message Number Read\" for You has been Updated to 8\r\n"),
            std::string::npos);
  EXPECT_EQ(sent.find("Message # to start"), std::string::npos);
  size_t at = sent.find("\n\rAuto-disconnect (if no input) in 10 seconds...");
  ASSERT_NE(at, std::string::npos);
  // The countdown text is 48 characters long, counting its leading line feed and carriage return.
  std::string tail = sent.substr(at + 48);
  if (GetParam().key) {
    // The key is there after the first second, before the first number is printed, so the cancel
    // text follows directly.
    EXPECT_EQ(tail,
              "\r\n\n\r          \xAF\xAF\xC4\xC4\xC4> Logoff Cancelled <\xC4\xC4\xC4\xAE\xAE\r\n");
  } else {
    // Pass 1 prints 10 - 1 = 9 and pass 10 prints 0. Pass 11 waits one more second and hangs up
    // without printing a number.
    EXPECT_EQ(tail, " 9 8 7 6 5 4 3 2 1 0");
  }
}

INSTANTIATE_TEST_SUITE_P(Keys, LogoffTest,
                         ::testing::Values(LogoffCase{true, false, 1}, LogoffCase{true, true, 3},
                                           LogoffCase{false, false, 5}, LogoffCase{false, true, 6}),
                         platform::testing::named_by([](const LogoffCase& c) {
                           return std::string(c.key ? "key" : "no_key") +
                                  (c.reply ? "_reply" : "_no_reply");
                         }));

TEST_F(PackTest, ReplyQuestionOnARemoteCall) {
  start(small_system(), true);
  to_caller_ = true;
  // The x is no valid answer and gets a bell, N declines the upload, and the carriage return
  // accepts the offered start number.
  line_.arrive("xN\r");
  // The last-read answer comes after the input buffer was purged at the end of the download.
  clock_.on_idle = [this] { line_.arrive("Y"); };
  EXPECT_EQ(run_pack(), 1);
  EXPECT_EQ(transfer_->uploads, 0);
  EXPECT_NE(shown().find("Do you have a Response Mailbag to Upload ? (Y/N) \aN\n\r\n"),
            std::string::npos);
}

TEST_F(PackTest, CtrlCAtTheReplyQuestionEndsAtOnce) {
  start(small_system(), true);
  // The reply question lets Ctrl-C end the call. It comes before fill_bundle, so no message has
  // been scanned or marked.
  line_.arrive("\x03");
  EXPECT_EQ(run_pack(), 255);
  EXPECT_EQ(times_read(), std::vector<uint16_t>(8, 0));
}

TEST_F(PackTest, MaximumQuestionTakesOnlyASmallerNumber) {
  start(small_system());
  // Set in memory after the record was loaded; fill_bundle looks at this copy when it decides
  // whether to ask.
  state_.door_user.record.options |= formats::kOptionAskMaximum;
  values_.allowance = 2;
  // The start; a larger number (bell, asked again); an empty answer (bell, kept); last-read N.
  console_.push_keys("\r5\r\rN");
  EXPECT_EQ(run_pack(), 1);
  // The empty answer counts as 2, which is not smaller, so the bell sounds but the loop ends. The
  // scan then stops after messages 4 and 5.
  EXPECT_EQ(transfer_->packed_counts, std::vector<unsigned>{2});
  EXPECT_EQ(exit_info_high(), kHighRead);
  std::string screen = local_text();
  size_t first = screen.find("Maximum allowed is 2");
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(screen.find("Maximum allowed is 2", first + 1), std::string::npos);
}

}  // namespace
}  // namespace maildoor
