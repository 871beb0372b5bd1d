/*
 * Turns the main flow's two transfer steps into requests for the upload and download code. Both
 * requests borrow the settings and the caller's record held in parts_, and the outcomes come back
 * as a flag in the call's values or as a bool.
 */
#include "maildoor/real_transfer.h"

#include <optional>

#include "maildoor/call/call_progress.h"
#include "maildoor/call/caller.h"
#include "maildoor/call/end_call.h"
#include "maildoor/door_steps.h"
#include "maildoor/transfer/download.h"
#include "maildoor/transfer/upload.h"

namespace maildoor {

void RealTransfer::upload_reply(Caller& caller, CallProgress& values) {
  // A failed save of the changed record ends the call with the save's error.
  transfer::UploadRequest req{parts_.settings, parts_.door_user.record, [&caller, this] {
                                if (auto r = parts_.door_user_file.save(
                                        parts_.door_user, parts_.settings.Point, caller.out);
                                    !r)
                                  end_with(caller, r.error());
                              }};
  if (transfer::upload_reply(caller, req)) values.reply_uploaded = true;
}

bool RealTransfer::pack_and_send(Caller& caller, const CallProgress& values,
                                 unsigned packed_count) {
  // A pack begun straight from the default-groups question is the fast pack.
  transfer::PackRequest req{parts_.settings, parts_.door_user.record, parts_.sysop_record,
                            static_cast<int>(packed_count), values.straight_to_pack};
  req.qwk_files = values.qwk_files;
  // False stands for a discarded bundle or a failed archiver; a bundle saved or left unpacked
  // counts as handed over.
  return transfer::handed_over(transfer::pack_and_send(caller, req));
}

}  // namespace maildoor
