// The pack's transfers done for real: the archiver, the transfer program and the importer.
#pragma once

#include "maildoor/pack.h"

namespace maildoor {

// Packs and sends the bundle and receives reply mailbags with the external programs.
class RealTransfer final : public PackTransfer {
 public:
  void upload_reply(Door& door, CallProgress& values) override;
  bool pack_and_send(Door& door, const CallProgress& values, unsigned packed_count) override;
};

}  // namespace maildoor
