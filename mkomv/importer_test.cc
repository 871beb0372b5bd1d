/*
 * Runs whole packets through import_packet against a sample board on disk, then reads the base's
 * files back. A test builds a packet with rep or testing::zip, imports it with import, and judges
 * the result by the report, the decoded headers and expect_whole, which checks that the base's
 * files agree with each other. The sample base starts with three one-block messages in board 1, so
 * the first message posted is number 4, with header index 3 and text block 3. The last two tests
 * fork: one kills the import after each of its writes, the other sets two importers on one base.
 */
#include "mkomv/importer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include "formats/hudson.h"
#include "mkomv/test_support.h"

namespace mkomv {
namespace {

using testing::Lines;
using testing::ReplySpec;
using testing::SampleBoard;

// What one run gave: the outcome and the report's lines joined, which the tests search for phrases
// and print when an expectation fails.
struct Imported {
  Outcome outcome;
  std::string report;
};

// The date and time are fixed, so headers can be compared with constants and two separate imports
// of the same replies can give the same bytes.
ImportSettings settings_for(const BoardSetup& b) {
  ImportSettings s;
  s.bbsid = b.settings.qwk_bbsid;
  s.header_path = b.header_path;
  s.date = "01-04-27";
  s.time = "22:30";
  return s;
}

// Loads the board's files anew on each call, as a separate run of the program would. What one
// import knows of an earlier one therefore comes from the disk alone.
Imported import(const SampleBoard& board, const std::string& packet, WriteHook hook = {},
                bool dry_run = false) {
  auto paths = board.paths();
  auto setup = load_board(paths);
  EXPECT_TRUE(setup.has_value()) << (setup ? "" : setup.error());
  ImportSettings s = settings_for(*setup);
  s.hook = std::move(hook);
  s.dry_run = dry_run;
  Lines lines;
  Outcome o = import_packet(packet, setup->board, s, platform::system_programs(), lines);
  return {o, lines.all()};
}

// Writes the replies as SAMPLE.MSG into IN/SAMPLE.REP and returns the packet's path. The board id
// goes inside the message file, so passing another one makes a packet for a different board
// without changing any file name.
std::string rep(const SampleBoard& b, const std::vector<ReplySpec>& replies,
                const std::string& bbsid = "SAMPLE") {
  return testing::zip(b.layout().root + "/IN", "SAMPLE.REP",
                      {{"SAMPLE.MSG", testing::message_file(bbsid, replies)}});
}

// Returns the records in file order, so index 3 is the first message posted after the three of the
// sample. The loop stops at the last whole record; a partial one at the end would go unseen here,
// which is why the size is checked separately.
std::vector<formats::HudsonHeader> headers(const SampleBoard& b) {
  std::string all = testing::read_bytes(b.layout().msgbase + "/MSGHDR.BBS");
  std::vector<formats::HudsonHeader> out;
  for (size_t at = 0; at + 187 <= all.size(); at += 187)
    out.push_back(*formats::decode_hudson_header(
        std::as_bytes(std::span(all.data() + at, formats::kHudsonHeaderSize))));
  return out;
}

// Each 256-byte block is a length byte followed by up to 255 bytes of text. A message starting at
// block 3 has its length at byte 768 and its text from byte 769. The length is read as unsigned
// because a full block's 255 would otherwise turn negative where char is signed.
std::string text_of(const SampleBoard& b, const formats::HudsonHeader& h) {
  std::string all = testing::read_bytes(b.layout().msgbase + "/MSGTXT.BBS");
  std::string out;
  for (size_t k = 0; k < h.block_count; ++k) {
    size_t at = (size_t{h.start_block} + k) * 256;
    out += all.substr(at + 1, static_cast<unsigned char>(all[at]));
  }
  return out;
}

// Reads 16-bit numbers with the low byte first, so the bytes 03 00 give 3. An odd byte at the end
// is ignored, and an empty string gives no numbers.
std::vector<uint16_t> words(const std::string& bytes) {
  std::vector<uint16_t> out;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    out.push_back(static_cast<uint16_t>(static_cast<unsigned char>(bytes[i]) |
                                        static_cast<unsigned char>(bytes[i + 1]) << 8));
  return out;
}

// A base every reader accepts: whole records, one index and to-index entry per header, each
// header's text inside MSGTXT.BBS, MSGINFO.BBS counting what the headers hold, numbers rising.
void expect_whole(const SampleBoard& b) {
  // The ASSERT lines guard the arithmetic and indexing after them. A failed one leaves this helper
  // but not the test that called it, so the caller carries on with its next statement.
  const std::string dir = b.layout().msgbase + "/";
  const auto hdr = testing::read_bytes(dir + "MSGHDR.BBS");
  const auto idx = testing::read_bytes(dir + "MSGIDX.BBS");
  const auto toidx = testing::read_bytes(dir + "MSGTOIDX.BBS");
  const auto txt = testing::read_bytes(dir + "MSGTXT.BBS");
  const auto info = testing::read_bytes(dir + "MSGINFO.BBS");
  ASSERT_EQ(hdr.size() % 187, 0u);
  const size_t n = hdr.size() / 187;
  EXPECT_EQ(idx.size(), n * 3);
  EXPECT_EQ(toidx.size(), n * 36);
  ASSERT_EQ(info.size(), 406u);
  auto hs = headers(b);
  uint16_t last = 0;
  for (size_t i = 0; i < hs.size(); ++i) {
    // Starting from 0 and demanding a strict rise rules out a message numbered 0 and two messages
    // with the same number.
    EXPECT_GT(hs[i].number, last);
    last = hs[i].number;
    EXPECT_LE((size_t{hs[i].start_block} + hs[i].block_count) * 256, txt.size());
    // Entry i starts at byte 3 * i with the message number; its third byte, the board, is left out
    // of the comparison.
    EXPECT_EQ(words(idx.substr(i * 3, 2))[0], hs[i].number);
  }
  // As words, MSGINFO.BBS holds the low number at 0, the high number at 1 and the active total at
  // 2. The total must equal the header count, so this check suits bases in which each header
  // counts as active.
  auto w = words(info);
  EXPECT_EQ(w[1], last);
  EXPECT_EQ(w[2], n);
}

// ---- What is posted, field by field.

struct PostCase {
  // Becomes the last part of the test's name, so it must be unique within the list and made of
  // letters, digits and underscores.
  const char* name;
  // Fields a case leaves out keep the defaults of ReplySpec. The case named local sets none, and
  // its expected values show what they lead to: board 1, to All, subject Hello.
  ReplySpec reply;
  uint8_t board;
  std::string from, to, subject;
  // The whole attribute byte is compared. The cases expect 0x40 for a public local message, with
  // 0x08 added when it is private, 0x20 in the echomail area and 0x06 in the netmail area.
  uint8_t attributes;
  std::string text;
  std::string echomail, netmail;  // the export lists' bytes after the post
};

// Holds no state; each test makes its own SampleBoard. The plain TESTs under the name Posts
// further down do not use this class.
class Posts : public ::testing::TestWithParam<PostCase> {};

// One reply is imported into a board of its own, so the numbers expected below do not depend on
// other cases or on the order in which they run.
TEST_P(Posts, FieldsTextIndexesCountsAndExportLists) {
  const PostCase& c = GetParam();
  SampleBoard b;
  Imported r = import(b, rep(b, {c.reply}));
  ASSERT_EQ(r.outcome, Outcome::posted) << r.report;
  auto hs = headers(b);
  ASSERT_EQ(hs.size(), 4u);
  const auto& h = hs[3];
  EXPECT_EQ(h.number, 4);
  EXPECT_EQ(h.board, c.board);
  EXPECT_EQ(h.from_name, c.from);
  EXPECT_EQ(h.to_name, c.to);
  EXPECT_EQ(h.subject, c.subject);
  EXPECT_EQ(h.attributes, c.attributes);
  EXPECT_EQ(h.post_date, "01-04-27");
  EXPECT_EQ(h.post_time, "22:30");
  EXPECT_EQ(h.start_block, 3);  // after the three one-block messages
  EXPECT_EQ(text_of(b, h), c.text);
  const std::string dir = b.layout().msgbase + "/";
  const auto idx = testing::read_bytes(dir + "MSGIDX.BBS");
  // Three entries of 3 bytes come first, so the new one starts at byte 9: number 4 with its low
  // byte first, then the board. The explicit length 2 keeps the zero byte, at which a plain
  // literal would end.
  EXPECT_EQ(idx.substr(9), std::string("\x04\x00", 2) + static_cast<char>(c.board));
  const auto toidx = testing::read_bytes(dir + "MSGTOIDX.BBS");
  // Records are 36 bytes, so the fourth starts at byte 108. The length byte and the name are
  // compared; whatever fills the rest of the record is not.
  EXPECT_EQ(toidx.substr(36 * 3, 1 + c.to.size()), static_cast<char>(c.to.size()) + c.to);
  auto info = words(testing::read_bytes(dir + "MSGINFO.BBS"));
  EXPECT_EQ(info[0], 1);  // low
  EXPECT_EQ(info[1], 4);  // high
  EXPECT_EQ(info[2], 4);  // active
  // Word 3 is the count of board 1, which already holds the three sample messages. It rises to 4
  // only when the post went there.
  EXPECT_EQ(info[3], c.board == 1 ? 4 : 3);
  // Board n is counted at byte 6 + 2 * (n - 1), which is word 2 + n: board 7 is word 9. A board
  // other than 1 starts empty and must now show 1.
  EXPECT_EQ(info[2 + c.board], c.board == 1 ? 4 : 1);
  EXPECT_EQ(testing::read_bytes(dir + "ECHOMAIL.BBS"), c.echomail);
  EXPECT_EQ(testing::read_bytes(dir + "NETMAIL.BBS"), c.netmail);
  EXPECT_TRUE(std::filesystem::exists(b.in("SAMPLE.IMP")));
  EXPECT_FALSE(std::filesystem::exists(b.in("SAMPLE.REP")));
  expect_whole(b);
}

// Header record numbers count from 0, so the new message, number 4, is listed for the tosser as
// record 3. The length 2 again keeps the zero byte.
const std::string kRecord3("\x03\x00", 2);

// The expected text shows what the checks change. A From in the reply gives way to the caller's
// name. Names and subjects given in the text's first lines replace the short header fields, with
// the name cut at 35 characters: "Somebody With A Name Past Twenty-Fi". Control characters are
// dropped while the printable rest of their sequence stays, as in "Sam[2J". Lines that a tosser
// would act on are altered so that they no longer match, the line starting with byte 01
// disappears, and so do blank lines at the end.
INSTANTIATE_TEST_SUITE_P(
    Replies, Posts,
    ::testing::Values(
        PostCase{"local", {}, 1, "Joe Caller", "All", "Hello", 0x40, "Hello there.\r", "", ""},
        PostCase{"forged_from",
                 {.from = "Sam Sysop"},
                 1,
                 "Joe Caller",
                 "All",
                 "Hello",
                 0x40,
                 "Hello there.\r",
                 "",
                 ""},
        PostCase{"private",
                 {.to = "Sam Sysop", .status = '+'},
                 1,
                 "Joe Caller",
                 "Sam Sysop",
                 "Hello",
                 0x48,
                 "Hello there.\r",
                 "",
                 ""},
        PostCase{"private_only_area",
                 {.conference = 7, .to = "Sam Sysop"},
                 7,
                 "Joe Caller",
                 "Sam Sysop",
                 "Hello",
                 0x48,
                 "Hello there.\r",
                 "",
                 ""},
        PostCase{"echomail",
                 {.conference = 2},
                 2,
                 "Joe Caller",
                 "All",
                 "Hello",
                 0x60,
                 "Hello there.\r\r--- mkomv 1.40\r * Origin: Sample Board (2:280/1)\r",
                 kRecord3,
                 ""},
        PostCase{"netmail",
                 {.conference = 3, .to = "Fred Far@1:2/3"},
                 3,
                 "Joe Caller",
                 "Fred Far",
                 "Hello",
                 0x46,
                 "\x01INTL 1:2/3 2:280/1\rHello there.\r",
                 "",
                 kRecord3},
        PostCase{
            "extended_lines",
            {.to = "Short",
             .subject = "Short",
             .lines = {"To: Somebody With A Name Past Twenty-Five",
                       "Subject: A subject longer than the header's twenty-five", "", "Body."}},
            1,
            "Joe Caller",
            "Somebody With A Name Past Twenty-Fi",
            "A subject longer than the header's twenty-five",
            0x40,
            "Body.\r",
            "",
            ""},
        PostCase{"controls_in_the_header",
                 {.to = "Sam\x1b[2J", .subject = "Hi\x07\x1b]0;x\x07"},
                 1,
                 "Joe Caller",
                 "Sam[2J",
                 "Hi]0;x",
                 0x40,
                 "Hello there.\r",
                 "",
                 ""},
        PostCase{"tosser_lines_and_controls",
                 {.lines = {"\x01MSGID: 1:1/1 1234", "AREA:FOO", "SEEN-BY: 1/1",
                            " * Origin: forged (1:1/1)", "---", "bell\x07here\x1b[0m", "", ""}},
                 1,
                 "Joe Caller",
                 "All",
                 "Hello",
                 0x40,
                 " AREA:FOO\r SEEN-BY: 1/1\r + Origin: forged (1:1/1)\r-+-\rbellhere[0m\r",
                 "",
                 ""}),
    [](const auto& p) { return std::string(p.param.name); });

// The base begins with messages 1 to 3 and the four replies become 4 to 7, so the header at index
// i has number i + 1. A reference that finds no message in the reply's own area is cleared, and
// the reply is posted all the same.
TEST(Posts, AnAnswerIsLinkedToTheMessageItAnswersInItsArea) {
  SampleBoard b;
  Imported r = import(b, rep(b, {{.reference = "2"},
                                 {.subject = "Again", .reference = "2"},
                                 {.conference = 2, .subject = "Elsewhere", .reference = "3"},
                                 {.subject = "Nothing", .reference = "999"}}));
  ASSERT_EQ(r.outcome, Outcome::posted) << r.report;
  auto hs = headers(b);
  ASSERT_EQ(hs.size(), 7u);
  EXPECT_EQ(hs[3].reply_to, 2);
  EXPECT_EQ(hs[1].next_reply, 4);  // the first answer; the second does not replace it
  EXPECT_EQ(hs[4].reply_to, 2);
  EXPECT_EQ(hs[5].reply_to, 0);  // message 3 is in another area
  EXPECT_EQ(hs[2].next_reply, 0);
  EXPECT_EQ(hs[6].reply_to, 0);
  expect_whole(b);
}

// Needs the programs zip, arc and jlha on the machine that runs the tests. Each archiver gets a
// new board, so the same numbers are expected each time.
TEST(Posts, EachArchiverAndSeveralRepliesInOrder) {
  for (const char* program : {"zip", "arc", "lha"}) {
    SCOPED_TRACE(program);
    SampleBoard b;
    std::map<std::string, std::string> members{
        {"SAMPLE.MSG", testing::message_file(
                           "SAMPLE", {{.subject = "One"}, {.conference = 2, .subject = "Two"}})}};
    // Whichever program packs the members, the import is given the same path, so the kind of
    // archive cannot be told from the file's name.
    std::string p =
        program == std::string("zip") ? testing::zip(b.layout().root + "/IN", "SAMPLE.REP", members)
        : program == std::string("arc")
            ? testing::pack(b.layout().root + "/IN", "SAMPLE.REP", members, "arc", {"a"})
            : testing::pack(b.layout().root + "/IN", "SAMPLE.REP", members, "jlha", {"a"});
    // jlha and arc name their archives themselves.
    for (const char* made : {"SAMPLE.REP.lzh", "SAMPLE.arc", "SAMPLE.REP.arc"})
      if (std::filesystem::exists(b.in(made))) std::filesystem::rename(b.in(made), p);
    Imported r = import(b, p);
    ASSERT_EQ(r.outcome, Outcome::posted) << r.report;
    auto hs = headers(b);
    ASSERT_EQ(hs.size(), 5u);
    EXPECT_EQ(hs[3].subject, "One");
    EXPECT_EQ(hs[4].subject, "Two");
    EXPECT_EQ(hs[4].number, 5);
    // The sample messages fill blocks 0 to 2 and the short first reply takes block 3.
    EXPECT_EQ(hs[4].start_block, 4);
    EXPECT_NE(r.report.find("SAMPLE.REP reply 2 posted as #5 in area 2 (ECHO) to All: Two"),
              std::string::npos)
        << r.report;
    expect_whole(b);
  }
}

// The same packet is used for both runs: the dry run must leave it under its own name and must not
// record its reply as posted, or the real import after it would post nothing.
TEST(Posts, LongTextTakesWholeBlocksAndDryRunChangesNothing) {
  SampleBoard b;
  std::vector<std::string> lines(40, std::string(70, 'x'));
  const std::string p = rep(b, {{.lines = lines}});
  const auto before = b.base_files();
  Imported dry = import(b, p, {}, true);
  EXPECT_EQ(dry.outcome, Outcome::posted);
  EXPECT_NE(dry.report.find("reply 1 would be posted in area 1 (LOCAL)"), std::string::npos);
  EXPECT_EQ(b.base_files(), before);
  EXPECT_TRUE(std::filesystem::exists(p));

  ASSERT_EQ(import(b, p).outcome, Outcome::posted);
  auto h = headers(b).back();
  // Each line is 70 characters and a CR, 40 * 71 = 2840 bytes in all. At 255 bytes a block that
  // rounds up to 12 blocks: 11 of them hold 2805 bytes and the last holds 35.
  EXPECT_EQ(h.block_count, (40 * 71 + 254) / 255);
  EXPECT_EQ(text_of(b, h).size(), 40u * 71);
  expect_whole(b);
}

// ---- Refusals: each leaves the base as it was.

struct RefusalCase {
  const char* name;
  // A function rather than a path, because the packet is written into the folders of a board that
  // exists only once the test runs.
  std::function<std::string(const SampleBoard&)> packet;
  Outcome outcome;
  // A part of the report that must appear, so that a packet refused for some other reason does not
  // pass.
  std::string said;
};

class Refusals : public ::testing::TestWithParam<RefusalCase> {};

// The files are recorded after the packet is built and compared after the import. The .BAD name is
// looked for only when the packet was refused whole; with single replies refused, import_packet
// renames it as imported.
TEST_P(Refusals, NothingChanges) {
  const RefusalCase& c = GetParam();
  SampleBoard b;
  const std::string p = c.packet(b);
  const auto before = b.base_files();
  Imported r = import(b, p);
  EXPECT_EQ(r.outcome, c.outcome) << r.report;
  EXPECT_NE(r.report.find(c.said), std::string::npos) << r.report;
  EXPECT_EQ(b.base_files(), before);
  if (c.outcome == Outcome::packet_refused) {
    EXPECT_TRUE(std::filesystem::exists(b.in("SAMPLE.BAD")));
  }
}

std::string one(const SampleBoard& b, ReplySpec r) { return rep(b, {r}); }

INSTANTIATE_TEST_SUITE_P(
    Hostile, Refusals,
    ::testing::Values(
        RefusalCase{"other_board", [](const SampleBoard& b) { return rep(b, {{}}, "ELSEWHER"); },
                    Outcome::packet_refused, "it is for the board ELSEWHER, not SAMPLE"},
        RefusalCase{"not_an_archive",
                    [](const SampleBoard& b) {
                      // The message file itself is stored under the packet's name, with no archive
                      // around it.
                      testing::write_file(b.in("SAMPLE.REP"),
                                          testing::message_file("SAMPLE", {{}}));
                      return b.in("SAMPLE.REP");
                    },
                    Outcome::packet_refused, "not a zip, arc or lha archive"},
        RefusalCase{"zip_bomb",
                    [](const SampleBoard& b) {
                      // 20 << 20 is 20,971,520 blanks, which pack into a very small archive. The
                      // packet's own size gives no hint, so the limit has to act on what comes out
                      // of it.
                      return testing::zip(b.layout().root + "/IN", "SAMPLE.REP",
                                          {{"SAMPLE.MSG", std::string(20u << 20, ' ')}});
                    },
                    Outcome::packet_refused, "SAMPLE.MSG does not unpack to at most"},
        RefusalCase{"only_in_a_folder",
                    [](const SampleBoard& b) {
                      return testing::zip(
                          b.layout().root + "/IN", "SAMPLE.REP",
                          {{"sub/SAMPLE.MSG", testing::message_file("SAMPLE", {{}})}});
                    },
                    Outcome::packet_refused, "holds no SAMPLE.MSG"},
        RefusalCase{"a_link",
                    [](const SampleBoard& b) {
                      // With -y zip stores the link itself instead of the file it points to. It
                      // runs inside the work folder so that the member's name carries no path.
                      const std::string work = b.scratch() + "/link";
                      std::filesystem::create_directories(work);
                      std::filesystem::create_symlink("/etc/passwd", work + "/SAMPLE.MSG");
                      platform::ChildStdio quiet{-1, -1, -1};
                      (void)platform::system_programs().run(
                          "zip", {"-q", "-y", b.in("SAMPLE.REP"), "SAMPLE.MSG"}, quiet, work);
                      return b.in("SAMPLE.REP");
                    },
                    Outcome::packet_refused, "SAMPLE.REP refused"},
        RefusalCase{
            "cut_short",
            [](const SampleBoard& b) {
              // Taking 5 bytes off a file of whole 128-byte blocks leaves a last block of 123.
              std::string m = testing::message_file("SAMPLE", {{}});
              m.resize(m.size() - 5);
              return testing::zip(b.layout().root + "/IN", "SAMPLE.REP", {{"SAMPLE.MSG", m}});
            },
            Outcome::packet_refused, "are not whole 128-byte blocks"},
        RefusalCase{"block_count_past_the_end",
                    [](const SampleBoard& b) { return one(b, {.blocks = "99"}); },
                    Outcome::packet_refused, "blocks run past the end of the file"},
        RefusalCase{"unknown_conference",
                    [](const SampleBoard& b) { return one(b, {.conference = 9}); },
                    Outcome::some_refused, "conference 9 is no area of this board"},
        RefusalCase{"read_only", [](const SampleBoard& b) { return one(b, {.conference = 4}); },
                    Outcome::some_refused, "area 4 (NEWS) is read-only"},
        RefusalCase{"level_too_low", [](const SampleBoard& b) { return one(b, {.conference = 6}); },
                    Outcome::some_refused, "the caller may not write in area 6 (SYSOPS)"},
        RefusalCase{"private_in_public_area",
                    [](const SampleBoard& b) {
                      return one(b, {.conference = 5, .to = "Sam Sysop", .status = '+'});
                    },
                    Outcome::some_refused, "private messages are not allowed in area 5"},
        RefusalCase{"private_to_nobody",
                    [](const SampleBoard& b) { return one(b, {.status = '*'}); },
                    Outcome::some_refused, "a private reply to nobody"},
        RefusalCase{"empty",
                    [](const SampleBoard& b) {
                      // Blank lines and a line starting with byte 01 do not count as text, so
                      // nothing is left to post.
                      return one(b, {.lines = {"", "\x01PID: x", " "}});
                    },
                    Outcome::some_refused, "an empty message"},
        RefusalCase{"netmail_without_address",
                    [](const SampleBoard& b) { return one(b, {.conference = 3}); },
                    Outcome::some_refused, "names no address"}),
    [](const auto& p) { return std::string(p.param.name); });

// Both archives hold the same message bytes, and the second import starts from the files on disk.
// It recognises the replies by the digests in MKOMV.DAT and not by the packet's name. Finding them
// posted before still gives the outcome posted.
TEST(OnceOnly, TheSamePacketTwicePostsOnce) {
  SampleBoard b;
  const auto msg = testing::message_file("SAMPLE", {{.subject = "A"}, {.subject = "B"}});
  testing::zip(b.layout().root + "/IN", "SAMPLE.REP", {{"SAMPLE.MSG", msg}});
  ASSERT_EQ(import(b, b.in("SAMPLE.REP")).outcome, Outcome::posted);
  const auto after_first = b.base_files();
  // Uploaded again (another name, as a reader's second try might be): nothing new.
  testing::zip(b.layout().root + "/IN", "sample.rep", {{"sample.msg", msg}});
  Imported again = import(b, b.in("sample.rep"));
  EXPECT_EQ(again.outcome, Outcome::posted);
  EXPECT_NE(again.report.find("reply 1 posted before"), std::string::npos) << again.report;
  EXPECT_EQ(b.base_files(), after_first);
  // The new name keeps the case of the stem, so this is a different file from the SAMPLE.IMP of
  // the first import.
  EXPECT_TRUE(std::filesystem::exists(b.in("sample.IMP")));
}

// ---- A kill at any write, then the base checked and the import run again.

TEST(Kills, AtEveryWriteTheBaseStaysWholeAndTheRerunPostsEachOnce) {
  // The three replies go to a local, an echomail and a netmail area, so the kills also fall on the
  // writes of both export lists.
  const std::vector<ReplySpec> replies{{.subject = "A"},
                                       {.conference = 2, .subject = "B"},
                                       {.conference = 3, .to = "Fred@1:2/3", .subject = "C"}};
  // The reference: the same import, never cut.
  SampleBoard clean;
  ASSERT_EQ(import(clean, rep(clean, replies)).outcome, Outcome::posted);
  const auto reference = clean.base_files();
  int writes = 0;
  {
    SampleBoard counting;
    import(counting, rep(counting, replies), [&] { ++writes;
  });
}
// Guards the loop below: if the hook were no longer called, there would be nothing to kill and the
// test would pass without testing.
ASSERT_GT(writes, 15);
for (int kill_at = 1; kill_at <= writes; ++kill_at) {
  SCOPED_TRACE(kill_at);
  SampleBoard b;
  const std::string p = rep(b, replies);
  // The child dies inside the hook, right after write number kill_at. SIGKILL lets no destructor
  // or cleanup run, so the files stay as that write left them, while the system releases the dead
  // process's locks.
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int n = 0;
      import(b, p, [&] {
        if (++n == kill_at) ::raise(SIGKILL);
  });
  ::_exit(0);
}
int status = 0;
ASSERT_EQ(::waitpid(pid, &status, 0), pid);
// A child that finished its import would exit normally and fail here, so each round is known to
// have been cut short.
ASSERT_TRUE(WIFSIGNALED(status));
// Whatever the kill left, the headers are whole records with their text in place.
const auto hdr = testing::read_bytes(b.layout().msgbase + "/MSGHDR.BBS");
EXPECT_EQ(hdr.size() % 187, 0u);
// Holds after any kill because the text blocks are written before the header that points to them.
const auto txt = testing::read_bytes(b.layout().msgbase + "/MSGTXT.BBS");
for (const auto& h : headers(b))
  EXPECT_LE((size_t{h.start_block} + h.block_count) * 256, txt.size());
// The packet is imported again, as the SysOp or the next upload would.
if (!std::filesystem::exists(p)) {
  ASSERT_TRUE(std::filesystem::exists(b.in("SAMPLE.IMP")));
} else {
  Imported r = import(b, p);
  EXPECT_EQ(r.outcome, Outcome::posted) << r.report;
}
// Equality with the uncut import shows at once that no reply was lost or doubled and that the cut
// post left no remains. It depends on the fixed date and time in the settings.
EXPECT_EQ(b.base_files(), reference);
expect_whole(b);
}  // namespace
}  // namespace mkomv

// Each importer takes the base's lock when it opens the base and keeps it until its packet is
// done, so one packet's replies go in after the other's. Numbers, text blocks and counts must
// still come out in one unbroken series.
TEST(Concurrency, TwoImportersAtOnceOnOneBase) {
  SampleBoard b;
  std::vector<ReplySpec> first, second;
  for (int i = 0; i < 20; ++i) {
    first.push_back({.subject = "first " + std::to_string(i)});
    second.push_back({.conference = 2, .subject = "second " + std::to_string(i)});
  }
  // The second packet ends with a copy of the first packet's opening reply. Whichever importer
  // reaches it first posts it; the other must find its digest in the store, which works because
  // the store is read after the lock is taken.
  second.push_back(first[0]);
  const std::string dir = b.layout().root + "/IN";
  const std::string p1 =
      testing::zip(dir, "SAMPLE.REP", {{"SAMPLE.MSG", testing::message_file("SAMPLE", first)}});
  const std::string p2 =
      testing::zip(dir, "sample2.rep", {{"SAMPLE.MSG", testing::message_file("SAMPLE", second)}});
  // Both packets hold the first reply of the other too: it must be posted once.
  std::vector<pid_t> kids;
  // Both children are started before either is waited for; waiting inside this loop would run them
  // one after the other.
  for (const std::string& p : {p1, p2}) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The outcome travels as the exit status, 0 for posted. Using _exit keeps the child from
    // running the destructor of its copy of the board, which the parent and the other child still
    // use.
    if (pid == 0) ::_exit(static_cast<int>(import(b, p).outcome));
    kids.push_back(pid);
  }
  for (pid_t pid : kids) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  auto hs = headers(b);
  // 3 sample messages, 20 from the first packet and 20 from the second make 43; posting the shared
  // reply twice would make 44.
  ASSERT_EQ(hs.size(), 43u);
  std::set<std::string> subjects;
  for (size_t i = 3; i < hs.size(); ++i) subjects.insert(hs[i].subject);
  EXPECT_EQ(subjects.size(), 40u);
  // One word for each of the 20 replies to area 2. The shared reply goes to a local area and adds
  // no entry.
  EXPECT_EQ(words(testing::read_bytes(b.layout().msgbase + "/ECHOMAIL.BBS")).size(), 20u);
  expect_whole(b);
}

}  // namespace
}  // namespace mkomv
