// Packing the finished bundle and sending it: the archiver, then the transfer program, or the
// archive left on disk for a local caller, a deferred download or the SysOp's Save.
#pragma once

#include <string>
#include <vector>

#include "formats/door_user.h"
#include "maildoor/bbsdata/setup_file.h"
#include "platform/programs/programs.h"

namespace maildoor {
struct Caller;
}

namespace maildoor::transfer {

// What the pack hands over once the bundle files are closed.
struct PackRequest {
  const bbsdata::SetupSettings& setup;  // OutPath, BBSID, Include, LockBaud, DEFER
  const formats::DoorUserRecord& user;  // packer, protocol and the named-mailbag option
  bool sysop_record = false;            // the caller has the SysOp's record's rights
  int packed_count = 0;
  bool fast_pack = false;
  platform::Programs* programs = nullptr;  // the system's when null
  // The files of the QWK packet written in place of the bundle, packed as <BBSID>.QWK; empty
  // for the bundle.
  std::vector<std::string> qwk_files;
};

// What became of the bundle.
enum class Delivery {
  LeftUnpacked,  // the SysOp's own local call with SysOpOut: nothing packed
  Sent,          // transferred, and the archive deleted
  Saved,         // left on disk: Save, DEFER or a local caller
  Discarded,     // Q, or no retry after a failed transfer: the archive deleted
  NotPacked,     // the archiver failed
};

// True when the bundle reached the caller or was kept for him, so that its messages count as
// read and the last-read pointers may move.
constexpr bool handed_over(Delivery d) {
  return d != Delivery::Discarded && d != Delivery::NotPacked;
}

// Packs and sends the bundle; ends the call on a lost carrier or a driver that will not start
// again.
Delivery pack_and_send(Caller& caller, const PackRequest& req);

}  // namespace maildoor::transfer
