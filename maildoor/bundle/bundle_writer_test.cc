/*
 * Compares, byte for byte, what BundleWriter puts into the messages file, the index and the
 * summary, and what it sends to the caller meanwhile. A typical test fills a Msg, turns it into a
 * header and hands it to the writer of a Bench, which works over memory sinks; the sinks' bytes
 * are then held against text assembled by hand. A pack runs in a fixed order: begin_pack for the
 * head, start_scan to reset the counters, the messages, then the tail. TextLines and the subject
 * and date helpers are also tested alone, where line breaks and damaged input are easier to reach.
 */
#include "maildoor/bundle/bundle_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace maildoor::bundle {
namespace {

using namespace std::literals;

std::string L(std::string_view s) { return std::string(s) + "\r\n"; }

// The defaults make an ordinary message for caller(): board 1 is not the NetMail area, "All" is
// not the caller, the zone is the BBS's own and no attribute is set. Tests name only the fields
// they change, and must name them in the order declared here.
struct Msg {
  uint16_t number = 0;
  uint8_t board = 1;
  std::string to = "All";
  std::string from = "Jane Doe";
  std::string subject = "Hello";
  std::string date = "03-05-91";
  std::string time = "14:30";
  uint8_t attributes = 0;
  uint16_t reply_to = 0;
  uint16_t next_reply = 0;
  uint8_t orig_zone = 1;
  int16_t orig_net = 0;
  int16_t orig_node = 0;
};

formats::HudsonHeader header(const Msg& m) {
  formats::HudsonHeader h;
  h.number = m.number;
  h.board = m.board;
  h.to_name = m.to;
  h.from_name = m.from;
  h.subject = m.subject;
  h.post_date = m.date;
  h.post_time = m.time;
  h.attributes = m.attributes;
  h.reply_to = m.reply_to;
  h.next_reply = m.next_reply;
  h.orig_zone = m.orig_zone;
  h.orig_net = m.orig_net;
  h.orig_node = m.orig_node;
  return h;
}

// Neither the SysOp nor a holder of his record's rights, so the head gets the "All Your Private
// Mail" line. Area 2 is NetMail and zone 1 is home: FROM-ADDRESS appears only for board 2, and
// names a zone only when it is not 1.
WriterCall caller() {
  WriterCall c;
  c.caller_name = "John Smith";
  c.sysop_record = false;
  c.netmail_board = 2;
  c.bbs_zone = 1;
  return c;
}

// A writer over memory sinks that records what the caller is sent.
struct Bench {
  // The lambda holds `this` and the writer holds references to the other members, so a Bench must
  // stay where it was built; a copy would still write into the old object.
  explicit Bench(WriterCall c = caller())
      : summary(summary_sink),
        writer(std::move(c), messages, index, summary,
               [this](std::string_view t) { sent.emplace_back(t); }) {}
  // Members are built in this order: the sinks have to exist before the summary and the writer
  // that refer to them.
  MemorySink messages, index, summary_sink;
  Summary summary;
  std::vector<std::string> sent;
  BundleWriter writer;
};

// 79 characters, "=" at both ends; CR LF brings the line to 81 bytes.
const std::string kRule =
    "=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=";
// The banner text has 14 characters in a room of 77: (77 - 14) / 2 gives 31 blanks on the left,
// and the odd one goes to the right, making 32.
const std::string kHead =
    L(kRule) + L("=" + std::string(31, ' ') + "Dunvane v 1.40" + std::string(32, ' ') + "=") +
    L("=              All Your Private Mail plus Eligible 'Public' Mail              =");

TEST(BundleWriter, WritesHeadBlocksAndTailByteForByte) {
  Bench b;
  b.writer.begin_pack();
  // Four messages cannot reach an allowance of 100, so the results of write_message are ignored
  // below.
  b.writer.start_scan(100, false);

  // The text is an `sv` literal because it contains a NUL, which would end a plain C string. Of
  // its control lines only MSGID survives: PID needs the SysOp with show_pids, and SEEN-BY is
  // dropped whatever the settings. The 0x8D and the NUL before "Bye" vanish without ending a line.
  Msg a{.number = 101, .subject = "Re: rE: Meeting", .reply_to = 100, .next_reply = 105};
  b.writer.write_message(header(a), "LOCAL", 7,
                         "Hello there.\r\n\x01MSGID: 1:2/3 abc\r\x01PID: X 1\r"
                         "\x01SEEN-BY: 1/2\r\x8D\0Bye\r"sv);

  // The name matches "John Smith" despite its case, so this counts as mail to the caller and, not
  // yet received, as newly read. The 26-character subject is cut to 25 in its own line and
  // repeated whole after "RE: ". With no blank to break at, 80 characters go out as one line, and
  // the leftover "b" follows when the text is finished.
  Msg m2{.number = 102,
         .to = "JOHN SMITH",
         .from = "Bob",
         .subject = "abcdefghijklmnopqrstuvwxyz",
         .attributes = formats::kHudsonPrivate};
  b.writer.write_message(header(m2), "LOCAL", 12, std::string(80, 'a') + "b");

  // Received mail to the caller is counted and reported, but gets no "!". A subject of exactly 25
  // characters needs no "RE: " line. The buffer fills at 70 + 1 + 9 characters; its only blank, at
  // 70, lies beyond the last break point of 65, so all 80 go out together.
  Msg m3{.number = 103,
         .board = 2,
         .to = "john smith",
         .subject = "Twenty-five characters!!!",
         .attributes = formats::kHudsonReceived,
         .next_reply = 110,
         .orig_zone = 2,
         .orig_net = 5,
         .orig_node = 7};
  b.writer.write_message(header(m3), "NETMAIL", 13,
                         std::string(70, 'a') + " " + std::string(9, 'b') + "ccccc\r");

  // The buffer fills at 40 + 1 + 39 characters and breaks at the blank, carrying 39 of the 45 b's
  // over. The control line then fills it with 0x01 and 79 X's: that piece is dropped for its first
  // byte, while the remaining 20 X's no longer begin with 0x01 and are written as text.
  Msg m4{.number = 104,
         .board = 2,
         .to = "Someone",
         .subject = "Re: ",
         .reply_to = 7,
         .orig_zone = 1,
         .orig_net = 5,
         .orig_node = 8};
  b.writer.write_message(
      header(m4), "NETMAIL", 20,
      std::string(40, 'a') + " " + std::string(45, 'b') + "\r\x01" + std::string(99, 'X') + "\r");
  b.writer.end_pack();

  // The number replied to is right-aligned in 6 after two blanks, and a blank and the mark follow
  // it. With only a later reply, ten blanks take the place of all that, so "Thread" stays in the
  // same column.
  std::string expected =
      kHead +
      // addressee with both thread marks, "Re: " removed twice
      L("=-=-=-=-=-=-=") +
      L("      To:  All                        Message #:  101  "
        "     100 \xAEThread\xAF 105") +
      L("    From:  Jane Doe                   Submitted:  05 Mar 91 14:30:00  ") +
      L(" Subject:  Meeting" + std::string(18 + 5, ' ') + "Status:  Public") +
      L("Received:  No                             Group:  LOCAL (1)") + L("") + L("Hello there.") +
      L("\x01MSGID: 1:2/3 abc") + L("Bye") +
      // to the caller, not yet received; a 26-character subject; 81 characters unbroken
      L("=-=-=-=-=-=-=") + L("      To:  JOHN SMITH                 Message #:  102  ") +
      L("    From:  Bob                        Submitted:  05 Mar 91 14:30:00  ") +
      L(" Subject:  abcdefghijklmnopqrstuvwxy     Status:  Private") +
      L("Received:  ** New Message Read! **        Group:  LOCAL (1)") + L("") +
      L("RE: abcdefghijklmnopqrstuvwxyz") + L(std::string(80, 'a')) + L("b") +
      // NetMail from another zone; only a later reply; blank at 70 gives no break
      L("=-=-=-=-=-=-=") +
      L("      To:  john smith                 Message #:  103            Thread\xAF 110") +
      L("    From:  Jane Doe                   Submitted:  05 Mar 91 14:30:00  ") +
      L(" Subject:  Twenty-five characters!!!     Status:  Public") +
      L("Received:  Yes                            Group:  NETMAIL (2)") + L("") +
      L("FROM-ADDRESS: 2:5/7") + L(std::string(70, 'a') + " " + std::string(9, 'b')) + L("ccccc") +
      // NetMail from our zone; blank at 40 breaks; an over-long control line keeps its rest
      L("=-=-=-=-=-=-=") +
      L("      To:  Someone                    Message #:  104  "
        "       7 \xAEThread") +
      L("    From:  Jane Doe                   Submitted:  05 Mar 91 14:30:00  ") +
      L(" Subject:  " + std::string(25 + 5, ' ') + "Status:  Public") +
      L("Received:  No                             Group:  NETMAIL (2)") + L("") +
      L("FROM-ADDRESS: 5/8") + L(std::string(40, 'a')) + L(std::string(45, 'b')) +
      L(std::string(20, 'X')) +
      // tail
      L("=-=-=-=-=-=-=");
  EXPECT_EQ(b.messages.bytes(), expected);
  EXPECT_TRUE(b.messages.closed());
  EXPECT_FALSE(b.index.closed());  // the side files close it
  EXPECT_EQ(b.writer.packed_count(), 4u);
  EXPECT_EQ(b.writer.to_you_count(), 2u);

  // The caller sees the progress for mail to him and the "!" for the newly read one.
  EXPECT_EQ(b.sent, (std::vector<std::string>{"\r    12       2       1", "!",
                                              "\r    13       3       2"}));

  // The subjects arrive here already stripped of "Re: ", and the 26-character one is cut to 25.
  EXPECT_EQ(b.summary_sink.bytes(),
            "\r\n\r\nMessages that you selected to read\r\n\r\n"
            "101   LOCAL      From: Jane Doe               Subj: Meeting\r\n"
            "102   LOCAL      From: Bob                    Subj: abcdefghijklmnopqrstuvwxy\r\n"
            "103   NETMAIL    From: Jane Doe               Subj: Twenty-five characters!!!\r\n"
            "104   NETMAIL    From: Jane Doe               Subj: \r\n");
  EXPECT_TRUE(b.summary_sink.closed());
}

// A damaged header's names, subject and the area's tag end at a NUL, as C strings do.
TEST(BundleWriter, TextsEndAtANul) {
  // Without begin_pack the files have no head or heading, so the expected bytes start at the first
  // block and the first summary line.
  Bench b;
  b.writer.start_scan(100, false);
  // The `s` suffix keeps the NUL and what follows it in the string. The subject loses its "Re: "
  // and is then cut to "Hi"; that length of 2, not the raw one, decides that no "RE: " line is
  // written.
  Msg m{.number = 5,
        .to = "Bo\0b"s,
        .from = "Ann\0Junk"s,
        .subject = "Re: Hi\0 there, long enough to pass twenty-five"s};
  b.writer.write_message(header(m), "LOC\0AL"sv, 1, "x");
  // `s` must not be longer than `n`: the subtraction is unsigned and would wrap to a huge count.
  auto pad = [](std::string_view s, size_t n) {
    return std::string(s) + std::string(n - s.size(), ' ');
  };
  EXPECT_EQ(b.messages.bytes(),
            L("=-=-=-=-=-=-=") + L("      To:  " + pad("Bo", 25) + "  Message #:  5    ") +
                L("    From:  " + pad("Ann", 25) + "  Submitted:  05 Mar 91 14:30:00  ") +
                L(" Subject:  " + pad("Hi", 25) + "     Status:  Public") +
                L("Received:  " + pad("No", 25) + "      Group:  LOC (1)") + L("") + L("x"));
  EXPECT_EQ(b.summary_sink.bytes(),
            "5     " + pad("LOC", 10) + " From: " + pad("Ann", 22) + " Subj: Hi\r\n");
}

// A head with every field at its widest (names and subject at their capacity, a 50-character
// tag, both thread marks, NetMail from another zone) comes out whole.
TEST(BundleWriter, TheWidestHeadIsWrittenWhole) {
  Bench b;
  b.writer.start_scan(100, false);
  const std::string name(35, 'n'), subject(72, 's'), tag(50, 'T');
  // Mail to the caller, not yet received, brings in the 25-character newly-read mark. Negative net
  // and node numbers take six characters each, sign included.
  Msg m{.number = 65535,
        .board = 2,
        .to = "John Smith",
        .from = name,
        .subject = subject,
        .reply_to = 65534,
        .next_reply = 65533,
        .orig_zone = 255,
        .orig_net = -32768,
        .orig_node = -32767};
  b.writer.write_message(header(m), tag, 1, "x");
  const std::string expected =
      L("=-=-=-=-=-=-=") +
      L("      To:  John Smith                 Message #:  65535   65534 \xAEThread\xAF 65533") +
      L("    From:  " + name.substr(0, 25) + "  Submitted:  05 Mar 91 14:30:00  ") +
      L(" Subject:  " + subject.substr(0, 25) + "     Status:  Public") +
      L("Received:  ** New Message Read! **        Group:  " + tag + " (2)") + L("") +
      L("FROM-ADDRESS: 255:-32768/-32767") + L("RE: " + subject) + L("x");
  EXPECT_EQ(b.messages.bytes(), expected);
}

TEST(BundleWriter, IndexEntriesPointAtEachBlocksAddresseeLine) {
  Bench b;
  b.writer.begin_pack();
  b.writer.start_scan(100, false);
  b.writer.write_message(header({.number = 7, .board = 3, .reply_to = 4}), "A", 1, "x\r");
  // 300 characters without a blank become lines of 80, 80, 80 and 60, which is 308 bytes with
  // their line ends; the third entry's offset is right only if those are counted.
  b.writer.write_message(header({.number = 9, .board = 200, .to = "John Smith"}), "B", 2,
                         std::string(300, 'y'));
  // An empty text still yields a block head and an index entry.
  b.writer.write_message(header({.number = 65535, .board = 1}), "C", 3, "");
  b.writer.write_tail();

  const std::string& idx = b.index.bytes();
  ASSERT_EQ(idx.size(), 3 * kIndexEntrySize);
  // Low byte first. The cast to uint8_t stops bytes from 0x80 on, such as board 200, from being
  // sign-extended where char is signed.
  auto u16 = [&](size_t off) {
    return static_cast<unsigned>(static_cast<uint8_t>(idx[off]) |
                                 (static_cast<uint8_t>(idx[off + 1]) << 8));
  };
  // The head takes 3 * 81 = 243 bytes and the separator with its CR LF 15, so the first offset is
  // 258.
  EXPECT_EQ(u16(8) | (u16(10) << 16), kHead.size() + 15);
  struct Want {
    unsigned number, board, to_caller, reply_to;
  };
  std::vector<Want> want = {{7, 3, 0, 4}, {9, 200, 1, 0}, {65535, 1, 0, 0}};
  const std::string& msgs = b.messages.bytes();
  for (size_t i = 0; i < want.size(); ++i) {
    size_t e = i * kIndexEntrySize;
    EXPECT_EQ(u16(e), want[i].number) << i;
    EXPECT_EQ(u16(e + 2), want[i].board) << i;
    EXPECT_EQ(u16(e + 4), want[i].to_caller) << i;
    EXPECT_EQ(u16(e + 6), want[i].reply_to) << i;
    size_t off = u16(e + 8) | (u16(e + 10) << 16);
    // With a smaller offset, off - 15 would wrap and substr would throw, so the test stops here
    // instead.
    ASSERT_GE(off, 15u);
    EXPECT_EQ(msgs.substr(off - 15, 15), "=-=-=-=-=-=-=\r\n") << i;
    EXPECT_EQ(msgs.substr(off, 10), "      To: ") << i;
  }
}

TEST(BundleWriter, HeadAndTailAloneWhenNothingIsWritten) {
  struct Case {
    bool sysop;
    uint16_t record;
    Flavour flavour;
    std::string reader;
    std::string name;
  };
  // caller_is_sysop is looked at before sysop_record: the first case gets the privileged line
  // although its record is not 0. The three names have seven letters each, so the same 31 and 32
  // blanks fit every banner.
  std::vector<Case> cases = {
      {true, 5, Flavour::Kelvane,
       "=              >Priveledged Reader< - All Public and Private Mail             =",
       "Kelvane"},
      {false, 0, Flavour::Morvane,
       "=              All Public and Private Mail for the SysOp to Read              =",
       "Morvane"},
      {true, 0, Flavour::Dunvane,
       "=              >Priveledged Reader< - All Public and Private Mail             =",
       "Dunvane"},
  };
  for (const Case& c : cases) {
    WriterCall call = caller();
    call.caller_is_sysop = c.sysop;
    call.sysop_record = c.record == 0;
    call.flavour = c.flavour;
    Bench b(call);
    b.writer.begin_pack();
    b.writer.end_pack();
    EXPECT_EQ(b.messages.bytes(),
              L(kRule) +
                  L("=" + std::string(31, ' ') + c.name + " v 1.40" + std::string(32, ' ') + "=") +
                  L(c.reader) + L("=-=-=-=-=-=-="))
        << c.name;
  }
}

TEST(BundleWriter, TheMessageThatReachesTheAllowanceGivesTheHighNumber) {
  Bench b;
  b.writer.start_scan(3, false);
  EXPECT_EQ(b.writer.write_message(header({.number = 50}), "A", 1, ""), std::nullopt);
  EXPECT_EQ(b.writer.write_message(header({.number = 51}), "A", 2, ""), std::nullopt);
  // The result is the message's own number, not the scanned count of 9. The packed count is
  // compared for equality after this message is added, so a fourth one would give nullopt again.
  EXPECT_EQ(b.writer.write_message(header({.number = 58}), "A", 9, ""), 58);
}

TEST(BundleWriter, AFailedWriteToAnyOfItsFilesIsReported) {
  for (int failing = 0; failing < 3; ++failing) {
    auto bytes = std::make_shared<std::string>();
    // The failing sink takes the place of messages, index and summary in turn, so leaving one of
    // them out of write_failed shows up as the number of the round.
    MemorySink bad(bytes, true), messages, index, summary_sink;
    Summary summary(failing == 2 ? bad : summary_sink);
    BundleWriter w(caller(), failing == 0 ? bad : messages, failing == 1 ? bad : index, summary,
                   [](std::string_view) {});
    w.start_scan(10, false);
    w.write_message(header({.number = 1}), "A", 1, "text\r");
    EXPECT_TRUE(w.write_failed()) << failing;
  }
  // The same message over working sinks: an answer that was true in all cases would fail here.
  Bench b;
  b.writer.start_scan(10, false);
  b.writer.write_message(header({.number = 1}), "A", 1, "text\r");
  EXPECT_FALSE(b.writer.write_failed());
}

TEST(BundleWriter, ProgressTextsForTheCaller) {
  // Detail shows every message; without it every fifth and every one to the caller.
  {
    WriterCall call = caller();
    call.ansi = true;
    Bench b(call);
    // Detail mode pads and cuts the sender to 25 but only cuts the subject, so "twenty-five" ends
    // at "twe". It replaces the counter line even for mail to the caller.
    b.writer.start_scan(100, true);
    b.writer.write_message(header({.number = 1,
                                   .from = "A Rather Long Sender Name Indeed",
                                   .subject = "re: A subject longer than twenty-five"}),
                           "A", 1, "");
    b.writer.write_message(header({.number = 2, .to = "John Smith", .from = "Bob"}), "A", 2, "");
    EXPECT_EQ(
        b.sent,
        (std::vector<std::string>{
            "\r\nMesg 1 From: A Rather Long Sender Name Subject: A subject longer than twe",
            "\r\nMesg 2 From: Bob                       Subject: Hello", "\x1b[5m!\x1b[0;1;33m"}));
  }
  {
    Bench b;
    b.writer.start_scan(100, false);
    // None of these is to the caller, so only packed counts 5 and 10 report, with scanned counts
    // of 15 and 30.
    for (uint16_t n = 1; n <= 10; ++n)
      b.writer.write_message(header({.number = n}), "A", n * 3, "");
    EXPECT_EQ(b.sent,
              (std::vector<std::string>{"\r    15       5       0", "\r    30      10       0"}));
  }
}

TEST(TextLines, ControlLinesAndPids) {
  struct Case {
    bool keep_pids;
    std::string text;
    std::string out;
  };
  // "AREA:X" is a literal of its own because a hex escape takes in every hex digit after it, and
  // "A" is one. A PID line needs the blank after its colon, so "PID:B" is dropped even with
  // keep_pids.
  std::vector<Case> cases = {
      {false,
       "\x01MSGID: 1\r\x01PID: A\r\x01"
       "AREA:X\rok",
       L("\x01MSGID: 1") + L("ok")},
      {true, "\x01MSGID: 1\r\x01PID: A\r\x01PID:B\r", L("\x01MSGID: 1") + L("\x01PID: A")},
      {false, "\r\rx\r", L("") + L("") + L("x")},  // empty lines are kept
      {false, "", ""},
      // A blank at 0 is no break point; one at 65 is the rightmost taken.
      {false, " " + std::string(79, 'a'), L(" " + std::string(79, 'a'))},
      {false, std::string(65, 'a') + " " + std::string(14, 'b') + "c",
       L(std::string(65, 'a')) + L(std::string(14, 'b') + "c")},
      // A line of 79 characters ends at its CR; one of 80 is full before it, and the CR then
      // ends an empty line.
      {false, std::string(79, 'a') + "\rx", L(std::string(79, 'a')) + L("x")},
      {false, std::string(80, 'a') + "\rx", L(std::string(80, 'a')) + L("") + L("x")},
      {false, "ab\rc" + std::string(79, 'd') + "\r",
       L("ab") + L("c" + std::string(79, 'd')) + L("")},
  };
  for (const Case& c : cases) {
    MemorySink out;
    TextLines t(out, c.keep_pids);
    t.feed(c.text);
    // A last line without a CR, such as "ok" in the first case, leaves the buffer only here.
    t.finish();
    EXPECT_EQ(out.bytes(), c.out) << c.text;
  }
}

// Runs of plain characters are searched for their end eight characters at a time: a stop must
// be found at every place in a word, and after a run as long as a line.
TEST(TextLines, EveryStopEndsTheRunWhereverItLies) {
  for (char stop : {'\r', '\0', '\n', '\x8D'}) {
    // The search starts one past the run's first character, so from 1 to 20 the stop falls on each
    // of a word's eight places at least twice; at 0 it is met before a run begins.
    for (size_t at = 0; at <= 20; ++at) {
      // 0x8C and 0x0C lie next to the stops 0x8D and CR and have to be kept. 0x01 marks a control
      // line only as the first byte of a line, which it is not here.
      std::string text = std::string(at, 'a') + stop + "bcdefghijk\x8C\x0E\x0C\xFF\x01\r";
      MemorySink out;
      TextLines t(out, false);
      t.feed(text);
      t.finish();
      const std::string rest = "bcdefghijk\x8C\x0E\x0C\xFF\x01";
      // CR alone splits the text into two lines; the other stops disappear and the halves join.
      const std::string want =
          stop == '\r' ? L(std::string(at, 'a')) + L(rest) : L(std::string(at, 'a') + rest);
      EXPECT_EQ(out.bytes(), want) << int(static_cast<uint8_t>(stop)) << " at " << at;
    }
  }
  // Other control characters and characters of the upper half in the same word as a stop,
  // before it, are plain characters.
  for (size_t at = 0; at <= 16; ++at) {
    // The tab stands before 0x01, so the line is not taken for a control line even when `at` is 0.
    // The at % 8 b's vary the distance from these bytes to the LF.
    const std::string plain = std::string(at, 'a') + "\t\x0B\x01\x8C\xFF\x80";
    std::string text = plain + std::string(at % 8, 'b') + "\ny\r";
    MemorySink out;
    TextLines t(out, false);
    t.feed(text);
    t.finish();
    EXPECT_EQ(out.bytes(), L(plain + std::string(at % 8, 'b') + "y")) << at;
  }
}

TEST(BundleWriter, PidLinesOnlyForTheSysOpWithShowPids) {
  for (bool sysop : {false, true}) {
    for (bool show : {false, true}) {
      WriterCall call = caller();
      call.caller_is_sysop = sysop;
      call.show_pids = show;
      Bench b(call);
      b.writer.start_scan(10, false);
      b.writer.write_message(header({.number = 1}), "A", 1, "\x01PID: Z 1\rx");
      // The "x" has no CR in the message; end_message emits it as the last line, hence the CR LF
      // expected after it.
      bool kept = b.messages.bytes().find("\x01PID: Z 1\r\nx\r\n") != std::string::npos;
      EXPECT_EQ(kept, sysop && show) << sysop << show;
    }
  }
}

TEST(BundleWriter, TextDeliveredInPiecesBreaksAsOneText) {
  MemorySink whole, pieces;
  // The blank at 70 is too far right to break at, so the first 121 characters become a line of 80
  // and one of 41 b's, and "end" follows.
  std::string text = std::string(70, 'a') + " " + std::string(50, 'b') + "\rend";
  TextLines w(whole, false);
  w.feed(text);
  w.finish();
  TextLines p(pieces, false);
  // Byte by byte, everything passes through the buffer, while the whole text lets the 41 b's go
  // out straight from it. Both ways must give the same lines, since a message may be delivered
  // block by block.
  for (char c : text) p.feed(std::string_view(&c, 1));
  p.finish();
  EXPECT_EQ(pieces.bytes(), whole.bytes());
}

TEST(Subjects, LeadingReIsRemovedInAnyCase) {
  EXPECT_EQ(cleaned_subject("Re: RE: re: x"), "x");
  EXPECT_EQ(cleaned_subject("Re: "), "");
  // The blank after the colon is part of the prefix, and only the start of the subject is looked
  // at, so this one and the next stay unchanged.
  EXPECT_EQ(cleaned_subject("Re:x"), "Re:x");
  EXPECT_EQ(cleaned_subject("Fw: Re: x"), "Fw: Re: x");
}

TEST(Dates, DateTextFromPostDateAndTime) {
  // Day and year are copied from characters 3-4 and 6-7, counted from 0; only the month is read as
  // a number. The seconds are a fixed 00.
  EXPECT_EQ(date_text("03-05-91", "14:30"), "05 Mar 91 14:30:00");
  EXPECT_EQ(date_text("12-31-99", "00:00"), "31 Dec 99 00:00:00");
  // A month outside 1 to 12 becomes "?!?", and the rest of the date still comes through.
  EXPECT_EQ(date_text("13-01-91", "01:02"), "01 ?!? 91 01:02:00");
  EXPECT_EQ(date_text("00-01-91", "01:02"), "01 ?!? 91 01:02:00");
  // A damaged header's short texts give blanks, never bytes from elsewhere.
  EXPECT_EQ(date_text("3-5", ""), "   Mar      :  :00");
  // The month is read as atoi reads it: blanks and a sign first, up to the first non-digit.
  EXPECT_EQ(date_text(" 4-05-91", "14:30"), "05 Apr 91 14:30:00");
  // The sign shifts the text by one, so places 3 and 4 hold "-5", which is copied as the day
  // unchecked.
  EXPECT_EQ(date_text("+11-5-91", "14:30"), "-5 Nov 91 14:30:00");
  EXPECT_EQ(date_text("-1-05-91", "14:30"), "05 ?!? 91 14:30:00");
  // Without a leading number the month reads as 0, which has no name.
  EXPECT_EQ(date_text("x3-05-91", "14:30"), "05 ?!? 91 14:30:00");
  // The number ends at the NUL and gives 1; the day and year are still taken by position beyond
  // it.
  EXPECT_EQ(date_text("1\x00-05-91"sv, "14:30"), "05 Jan 91 14:30:00");
}

}  // namespace
}  // namespace maildoor::bundle
