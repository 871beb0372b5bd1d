#include "maildoor/transfer/upload.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "maildoor/bundle/packing.h"
#include "maildoor/call/caller.h"
#include "maildoor/call/diagnostics.h"
#include "maildoor/call/input.h"
#include "maildoor/call/output.h"
#include "maildoor/call/question.h"
#include "maildoor/call/system_log.h"
#include "maildoor/transfer/external.h"
#include "platform/clock.h"
#include "platform/files/dos_file.h"
#include "platform/files/dos_paths.h"

namespace maildoor::transfer {
namespace {

constexpr std::string_view kMenu[] = {
    "Select a transfer protocol from the list below:\r\n",
    "\n",
    "     Zmodem    - the best there is!\r\n",
    "     1k xmodem - almost 'y-modem'\r\n",
    "     Ymodem    - \"true\" y-modem batch\r\n",
    "     Xmodem    - or crc x-modem (slow!)\r\n",
    "     G-ymodem  - For MNP or V.42 modems ONLY\r\n",
    "     Quit      - I don't have a mailbag bundle to upload...\r\n",
    "\r\n",
    "\nEnter the first character: ",
};

constexpr std::string_view kNameQuestion = "\r\nWhat is the name of the file you are uploading? ";
constexpr std::string_view kBadName =
    "\r\n\aPlease give a plain file name: up to 8 characters, then a dot and up to 3 more.\r\n";
constexpr size_t kNameField = 13;

char protocol_menu(Caller& caller) {
  for (auto line : kMenu) send_text(caller, line);
  return static_cast<char>(ask_key(caller, {.keys = bundle::protocol_keys() + "Q", .bell = false}));
}

// The caller's file name, asked again until it is a plain DOS name: it goes into the transfer
// program's command line.
std::string ask_file_name(Caller& caller) {
  for (;;) {
    colour(caller, 37);
    send_text(caller, kNameQuestion);
    std::string name = read_field(caller, kNameField);
    if (bundle::plain_dos_file_name(name)) return name;
    send_text(caller, kBadName);
  }
}

void run_importer(Caller& caller, platform::Programs& programs) {
  colour(caller, 33);
  caller.clock.sleep_ms(caller.call.baud < 9600 ? 2000 : 1000);
  send_text(caller, "One moment please - processing mailbag...");
  caller.log.close();
  auto rc = run_on_console(caller, programs, "mkomv", {});
  // Ended by the caller's hang-up: the loss is logged, so the log comes back first.
  if (!carrier_present(caller)) {
    open_system_log(caller);
    carrier_lost(caller, 2);
  }
  // A program that could not be started has no code of its own; DOS would report -1.
  unsigned code = rc ? static_cast<unsigned>(*rc) : 0xFFFFu;
  if (code != 0) send_text(caller, cformat("(%u)", code));
  send_text(caller, "\r\n");
  open_system_log(caller);
}

// The two reasons there is no upload: no saved configuration yet, or a local call.
bool upload_allowed(Caller& caller, const UploadRequest& req) {
  if (!formats::has_saved_defaults(req.user)) {
    send_text(caller, "\r\nYou can't upload without configuring first!\r\n");
    return false;
  }
  if (caller.call.local()) {
    send_text(caller, "\r\nYou can't upload when logged on locally!\r\n");
    return false;
  }
  return true;
}

// The protocol: `automatic` (the caller's configured one) or else the menu's answer, shown;
// null for Quit.
const bundle::ProtocolChoice* choose_protocol(Caller& caller, char automatic) {
  colour(caller, 36);
  const char key = automatic ? automatic : protocol_menu(caller);
  send_text(caller, cformat("%c", key));
  if (key == 'Q') {
    send_text(caller, "uit\r\n");
    return nullptr;
  }
  const bundle::ProtocolChoice& proto = *bundle::protocol_choice(key);
  send_text(caller, proto.shown);
  return &proto;
}

void say_upload_dir_unusable(Caller& caller, const std::string& dos_dir) {
  std::string why = caller.paths.explain(dos_dir);
  if (why.empty()) why = dos_dir + ": not a directory";
  diagnose(caller, "the upload directory (InDir) cannot be used: " + why + "; " +
                       caller.paths.drive_map_text());
}

// Receives one mailbag with `proto` into the upload directory; false when none came.
bool receive_mailbag(Caller& caller, platform::Programs& programs, const UploadRequest& req,
                     const bundle::ProtocolChoice& proto) {
  std::string file_name;
  if (proto.receive_needs_name) file_name = ask_file_name(caller);
  // The transfer program alone runs in the upload directory; the door's own directory never
  // changes. Without the directory the mailbag would land in the node directory, where no
  // importer looks: the SysOp hears why and the caller gets the failed transfer.
  const std::string dos_dir =
      req.setup.InDir.empty() ? std::string(kDefaultUploadDir) : req.setup.InDir;
  const std::optional<std::string> host_dir = caller.paths.find(dos_dir);
  if (!host_dir) {
    say_upload_dir_unusable(caller, dos_dir);
    return false;
  }
  const auto args =
      bundle::receive_arguments(bundle::handshake_word(req.setup.LockBaud, caller.call.baud),
                                caller.call.baud, proto, file_name);
  send_marked(caller, kStartTheTransfer);
  const bool received = run_transfer(caller, programs, args, *host_dir);
  take_line_back(caller, EndFrames::After::upload);
  return received;
}

// The thanks and the reminder to the caller, the log line, and the count in the user record.
void count_upload(Caller& caller, const UploadRequest& req) {
  colour(caller, 32);
  send_text(caller, "\r\nThank you for your Response!");
  send_text(caller, "\r\n");
  send_text(caller, "\n");
  colour(caller, 37);
  send_text(caller, "DON'T FORGET TO DELETE THE FILE YOU JUST\r\n");
  send_text(caller, "\a\a");
  send_text(caller, "UPLOADED TO PREVENT DUPLICATE MESSAGES!!\r\n");
  send_text(caller, "\n");
  write_log(caller, cformat("%s **UPLOAD** User Uploaded New Response Mailbag", caller.call.tag()));
  ++req.user.mailbags_uploaded;
  if (req.save_user) req.save_user();
  colour(caller, 32);
}

}  // namespace

bool upload_reply(Caller& caller, const UploadRequest& req) {
  if (!upload_allowed(caller, req)) return false;
  platform::Programs& programs = req.programs ? *req.programs : platform::system_programs();
  // The configured protocol is taken at once the first time; a retry asks.
  char automatic = bundle::protocol_key(formats::protocol(req.user));
  for (;;) {
    const bundle::ProtocolChoice* proto = choose_protocol(caller, std::exchange(automatic, 0));
    if (!proto) return false;
    if (receive_mailbag(caller, programs, req, *proto)) break;
    if (!ask_try_again(caller)) return false;
  }
  if (req.setup.MKOMV) run_importer(caller, programs);
  count_upload(caller, req);
  return true;
}

}  // namespace maildoor::transfer
