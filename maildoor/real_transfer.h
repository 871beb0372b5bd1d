// The pack's transfers done for real: the archiver, the transfer program and the importer.
#pragma once

#include "maildoor/bbsdata/door_user_file.h"
#include "maildoor/bbsdata/setup_file.h"
#include "maildoor/pack.h"

namespace maildoor {

// What the transfers read of the call, and where a reply's change of the caller's record is
// saved: pieces of the call state that the main flow owns.
struct TransferParts {
  const bbsdata::SetupSettings& settings;
  bbsdata::DoorUser& door_user;
  bbsdata::DoorUserFile& door_user_file;
  bool sysop_record = false;  // the caller has the SysOp's record's rights
};

// Packs and sends the bundle and receives reply mailbags with the external programs.
class RealTransfer final : public PackTransfer {
 public:
  explicit RealTransfer(TransferParts parts) : parts_(parts) {}
  void upload_reply(Caller& caller, CallProgress& values) override;
  bool pack_and_send(Caller& caller, const CallProgress& values, unsigned packed_count) override;

 private:
  TransferParts parts_;
};

}  // namespace maildoor
