// BAT1MAIL.OMV and MAIL1IDX.OMV: the messages of the bundle and their index.
//
// BAT1MAIL.OMV is binary; every line ends with CR LF:
//   head     a 79-character rule, a banner line and a reader line (81 bytes each)
//   blocks   per message: separator "=-=-=-=-=-=-=", To, From, Subject and Received lines, an
//            empty line, the FROM-ADDRESS line (NetMail area), the "RE: " line (long subjects),
//            then the text lines
//   tail     "=-=-=-=-=-=-="
//
// MAIL1IDX.OMV, no header; one 12-byte entry per message block, little-endian:
//   off size field
//     0    2 number         message number
//     2    2 board          area number
//     4    2 to_caller      1 when the message is addressed to the caller, else 0
//     6    2 reply_to
//     8    4 offset         position in BAT1MAIL.OMV of the block's "To:" line
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "formats/bytes.h"
#include "formats/hudson.h"
#include "maildoor/bundle/bundle_output.h"
#include "maildoor/bundle/packet_writer.h"
#include "maildoor/bundle/summary.h"
#include "maildoor/core/fields.h"
#include "maildoor/core/flavour.h"

namespace maildoor::bundle {

inline constexpr size_t kIndexEntrySize = 12;

// What the writer needs of the call, the setup and the BBS configuration.
struct WriterCall {
  std::string caller_name;       // CallFacts
  bool caller_is_sysop = false;  // CallFacts
  bool ansi = false;             // CallFacts
  Flavour flavour = Flavour::Dunvane;
  bool sysop_record = true;  // the caller has the SysOp's record's rights
  bool show_pids = false;    // setting `Show Pids`
  int netmail_board = 0;     // the area treated as NetMail by the writer
  uint16_t bbs_zone = 0;     // the BBS's main address
};

// The lines of a message block's text, 80 characters at most; hands each line to the control
// line filter and writes it with CR LF.
class TextLines {
 public:
  TextLines(ByteSink& out, bool keep_pids) : out_(out), keep_pids_(keep_pids) {}
  // Takes the next bytes of the message text.
  void feed(std::string_view text);
  // Emits what is left in the buffer as the last line.
  void finish();

 private:
  // Emits one line of the text.
  void emit(std::string_view line);

  ByteSink& out_;
  bool keep_pids_;
  std::array<char, 80> buf_{};  // a line of 80 characters
  size_t used_ = 0;
};

// The subject with every leading "Re: " (in any case) removed.
std::string cleaned_subject(std::string_view subject);

// "dd Mon yy hh:mm:00" from a header's "mm-dd-yy" post date and "hh:mm" post time.
std::string date_text(std::string_view post_date, std::string_view post_time);

// The 12 bytes of one index entry.
std::array<std::byte, kIndexEntrySize> encode_index_entry(uint16_t number, uint16_t board,
                                                          bool to_caller, uint16_t reply_to,
                                                          uint32_t offset);

// Writes the messages of a pack into BAT1MAIL.OMV and MAIL1IDX.OMV. Construct once the three
// files are open.
class BundleWriter final : public PacketWriter {
 public:
  BundleWriter(WriterCall call, ByteSink& messages, ByteSink& index, Summary& summary,
               SendText send_text)
      : call_(std::move(call)),
        messages_(messages),
        index_(index),
        summary_(summary),
        tally_(call_.caller_name, call_.ansi, summary, std::move(send_text)) {}

  void begin_pack() override;
  void write_head();

  void start_scan(unsigned allowance, bool detail) override { tally_.start(allowance, detail); }

  std::optional<uint16_t> write_message(const formats::HudsonHeader& h, std::string_view area_tag,
                                        unsigned scanned_count, std::string_view text) override;

  // The same in three steps, for text delivered block by block.
  void begin_message(const formats::HudsonHeader& h, std::string_view area_tag,
                     unsigned scanned_count);
  void message_text(std::string_view bytes);
  std::optional<uint16_t> end_message();

  // The tail, then BAT1MAIL.OMV and the summary are closed.
  void end_pack() override;
  void write_tail();
  // The side files are done: MAIL1IDX.OMV is closed.
  void close_index() override { index_.close(); }

  // A write to BAT1MAIL.OMV, MAIL1IDX.OMV or SUMMARY1.OMV has failed.
  bool write_failed() const override {
    return messages_.failed() || index_.failed() || summary_.failed();
  }

  unsigned packed_count() const override { return tally_.packed_count(); }
  unsigned to_you_count() const override { return tally_.to_you_count(); }

 private:
  void line(std::string_view text);

  WriterCall call_;
  ByteSink& messages_;
  ByteSink& index_;
  Summary& summary_;
  PackTally tally_;

  std::optional<TextLines> text_;
  uint16_t current_number_ = 0;
  LineBuilder line_;  // the text being put together
};

}  // namespace maildoor::bundle
