// The pack that ends a call: the reply question, the areas and totals, the start number and the
// maximum, the pack scan into the bundle, packing and download, the last-read question, the save
// of the caller's counters and the optional automatic disconnect.
#pragma once

#include <cstdint>
#include <optional>

#include "maildoor/bbsdata/area_table.h"
#include "maildoor/bbsdata/bbs_system.h"
#include "maildoor/bbsdata/door_user_file.h"
#include "maildoor/bbsdata/setup_file.h"
#include "maildoor/bundle/bundle_output.h"
#include "maildoor/bundle/bundle_writer.h"
#include "maildoor/bundle/message_base.h"
#include "maildoor/bundle/qwk_writer.h"
#include "maildoor/bundle/scan.h"

namespace maildoor {

struct Caller;
struct CallProgress;

// The reply upload and the packing and download, as the pack calls them.
class PackTransfer {
 public:
  virtual ~PackTransfer() = default;
  // The caller wants to upload a reply mailbag; sets reply_uploaded when one was received.
  virtual void upload_reply(Caller& caller, CallProgress& values) = 0;
  // Packs the finished bundle and sends it; true when it was handed over (sent, saved, left for
  // a local caller or unpacked for the SysOp), so that the read marks are written and the
  // last-read pointers may move; false when the archiver or the transfer failed or the caller
  // discarded the archive.
  virtual bool pack_and_send(Caller& caller, const CallProgress& values, unsigned packed_count) = 0;
};

// Leaves the bundle unpacked on disk, as if the caller had saved it, and receives no mailbag.
class UnpackedTransfer final : public PackTransfer {
 public:
  void upload_reply(Caller&, CallProgress&) override {}
  bool pack_and_send(Caller&, const CallProgress&, unsigned) override { return true; }
};

// The scans' view of the caller.
bundle::ScanCaller scan_caller(const Caller& caller, bool sysop_record,
                               const std::array<uint8_t, 4>& flags, uint8_t options);

// What the pack reads and changes besides the progress: pieces of the CallState that the main
// flow (or a test) owns. The Caller the pack takes is only for talking with the caller, ending
// the call and what the drop file told of the call (its CallFacts).
struct PackContext {
  maildoor::bundle::MessageBase& base;
  bbsdata::AreaTable& areas;
  bundle::PacketWriter& writer;  // the bundle over BAT1MAIL.OMV, MAIL1IDX.OMV, SUMMARY1.OMV, or QWK
  bundle::BundleFiles& files;    // where the side files are created
  const bbsdata::SetupSettings& settings;
  const bbsdata::BbsAccess& bbs_access;
  const bbsdata::BbsSystem& system;
  bbsdata::DoorUser& door_user;
  bbsdata::DoorUserFile& door_user_file;
  uint16_t user_record_number = 0;
  bool sysop_record = false;  // the caller has the SysOp's record's rights
  uint16_t last_read = 0;
  int16_t point = -1;  // the caller's point number in the bundle: the one the status bar shows
  PackTransfer& transfer;
  // Set when `writer` is a QWK packet: it takes the place of the bundle's side files.
  bundle::QwkWriter* qwk = nullptr;
};

// Runs the pack and ends the call with 0 to 6 (255 on Ctrl-C at the reply question); the files
// the pack itself closes are closed before the clean-up.
[[noreturn]] void pack(Caller& caller, CallProgress& values, PackContext& parts);

}  // namespace maildoor
