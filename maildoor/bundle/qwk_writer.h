// The QWK packet of a pack: MESSAGES.DAT written message by message, then an NNN.NDX index for
// every conference with messages, PERSONAL.NDX for the mail to the caller, CONTROL.DAT, DOOR.ID
// and TOREADER.EXT (their layouts: formats/qwk.h and formats/qwk_packet.h).
//
// Each message is its header block (status by the private and received bits, the Hudson number,
// date and time, To, From and Subject cut to 25 characters, the reply-to number, the block count,
// the board as conference, its place in the packet) and its text blocks: the extended lines of
// long values, then the text in the packet's form, the last block padded with blanks.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/qwk.h"
#include "formats/qwk_packet.h"
#include "maildoor/bbsdata/area_table.h"
#include "maildoor/bundle/bundle_output.h"
#include "maildoor/bundle/packet_writer.h"
#include "maildoor/bundle/summary.h"

namespace maildoor::bundle {

inline constexpr std::string_view kQwkMessagesFile = "MESSAGES.DAT";
inline constexpr std::string_view kQwkControlFile = "CONTROL.DAT";
inline constexpr std::string_view kQwkDoorIdFile = "DOOR.ID";
inline constexpr std::string_view kQwkPersonalIndex = "PERSONAL.NDX";
inline constexpr std::string_view kQwkToReaderFile = "TOREADER.EXT";

// What the packet says of the board, the door and the caller.
struct QwkPacketCall {
  std::string caller_name;
  bool ansi = false;
  std::string bbs_name;
  std::string place;
  std::string phone;
  std::string sysop;
  std::string bbsid;  // as the packet and the reply are named
  std::string door_name;
  std::string door_version;
  std::string system;
  std::string control_name;
  std::function<std::tm()> now;  // the time of packing
};

// "NNN.NDX": the conference's index file.
std::string qwk_index_name(uint16_t conference);

class QwkWriter final : public PacketWriter {
 public:
  // `areas` gives the conferences: every area the caller may read (the area check has emptied
  // the others), and every area a packed message comes from.
  QwkWriter(QwkPacketCall call, const bbsdata::AreaTable& areas, BundleFiles& files,
            Summary& summary, SendText send_text)
      : call_(std::move(call)),
        areas_(areas),
        files_(files),
        summary_(summary),
        tally_(call_.caller_name, call_.ansi, summary, std::move(send_text)) {}

  void begin_pack() override;
  void start_scan(unsigned allowance, bool detail) override { tally_.start(allowance, detail); }
  std::optional<uint16_t> write_message(const formats::HudsonHeader& h, std::string_view area_tag,
                                        unsigned scanned_count, std::string_view text) override;
  // Closes MESSAGES.DAT and the summary, then writes the indexes, CONTROL.DAT and DOOR.ID.
  void end_pack() override;
  void close_index() override {}
  bool write_failed() const override;

  unsigned packed_count() const override { return tally_.packed_count(); }
  unsigned to_you_count() const override { return tally_.to_you_count(); }

  // The files the packet is made of, in the order they were created.
  const std::vector<std::string>& file_names() const { return names_; }

 private:
  // Creates and writes one whole file of the packet.
  void write_file(std::string_view name, std::string_view bytes);
  std::vector<formats::QwkConference> conferences() const;

  QwkPacketCall call_;
  const bbsdata::AreaTable& areas_;
  BundleFiles& files_;
  Summary& summary_;
  PackTally tally_;

  std::unique_ptr<ByteSink> messages_;
  uint32_t next_block_ = 2;                  // block 1 is the packet's own header
  std::map<uint16_t, std::string> indexes_;  // the index records of each conference
  std::string personal_;                     // those of the mail to the caller
  std::vector<std::string> names_;
  std::string body_;  // the text blocks of the message being written, kept for the next
  bool failed_ = false;
};

}  // namespace maildoor::bundle
