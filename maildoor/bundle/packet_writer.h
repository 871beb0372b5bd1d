// What the pack writes the selected messages into: the bundle of the door's own reader or a QWK
// packet. Both count the messages, show the caller the same progress and write the same summary
// lines (PackTally); only the files they write differ.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "formats/hudson.h"
#include "maildoor/bundle/bundle_output.h"
#include "maildoor/bundle/summary.h"
#include "maildoor/core/fields.h"

namespace maildoor::bundle {

class PacketWriter {
 public:
  virtual ~PacketWriter() = default;

  // The pack begins: the packet's head and the heading of the summary's last section.
  virtual void begin_pack() = 0;
  // The pack scan starts: both counters to 0, with the call's allowance and display mode.
  virtual void start_scan(unsigned allowance, bool detail) = 0;
  // Writes one selected message whose text is `text` (the used bytes of its blocks, in order).
  // Returns the number that the base's high_number must become when the allowance has just
  // been reached, else nullopt.
  virtual std::optional<uint16_t> write_message(const formats::HudsonHeader& h,
                                                std::string_view area_tag, unsigned scanned_count,
                                                std::string_view text) = 0;
  // The pack loop has ended: the packet's files are finished and closed, but for the index
  // that the bundle's side files still need.
  virtual void end_pack() = 0;
  // Closes the last file still open.
  virtual void close_index() = 0;
  // True when a write has failed: the packet is then incomplete and must not be sent as if it
  // held these messages.
  virtual bool write_failed() const = 0;

  virtual unsigned packed_count() const = 0;
  virtual unsigned to_you_count() const = 0;
};

// The counters of a pack and what the caller and the summary are told of each message.
class PackTally {
 public:
  PackTally(std::string caller_name, bool ansi, Summary& summary, SendText send_text)
      : caller_name_(std::move(caller_name)),
        ansi_(ansi),
        summary_(summary),
        send_(std::move(send_text)) {}

  void start(unsigned allowance, bool detail);
  // Counts the message, shows the progress and writes its summary line with `subject` (the
  // cleaned subject). Returns true when the message is addressed to the caller.
  bool count(const formats::HudsonHeader& h, std::string_view area_tag, unsigned scanned_count,
             std::string_view subject);
  // The mark shown for a message to the caller that had not been received before.
  void newly_read() { send_(ansi_ ? "\x1b[5m!\x1b[0;1;33m" : "!"); }
  // True when the message just counted has reached the allowance.
  bool allowance_reached() const { return packed_count_ == allowance_; }

  Summary& summary() { return summary_; }
  const std::string& caller_name() const { return caller_name_; }
  unsigned packed_count() const { return packed_count_; }
  unsigned to_you_count() const { return to_you_count_; }

 private:
  std::string caller_name_;
  bool ansi_;
  Summary& summary_;
  SendText send_;
  unsigned allowance_ = 0;
  bool detail_ = false;
  unsigned packed_count_ = 0;
  unsigned to_you_count_ = 0;
  LineBuilder line_;
};

}  // namespace maildoor::bundle
