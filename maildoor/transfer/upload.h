// Receiving the caller's reply mailbag with the transfer program into the upload directory, and
// handing it to the reply importer.
#pragma once

#include <functional>

#include "formats/door_user.h"
#include "maildoor/bbsdata/setup_file.h"
#include "platform/programs/programs.h"

namespace maildoor {
struct Caller;
}

namespace maildoor::transfer {

// The upload directory when InDir is not set: DVN at the root of the current drive.
inline constexpr std::string_view kDefaultUploadDir = "\\DVN";

struct UploadRequest {
  const bbsdata::SetupSettings& setup;     // InDir, LockBaud, MKOMV
  formats::DoorUserRecord& user;           // protocol, the defaults marker, mailbags_uploaded
  std::function<void()> save_user;         // writes the door user record as it stands
  platform::Programs* programs = nullptr;  // the system's when null
};

// Offers the upload and receives one mailbag; on success logs, counts it in the door user record
// and saves that. Returns whether a mailbag was received.
bool upload_reply(Caller& caller, const UploadRequest& req);

}  // namespace maildoor::transfer
