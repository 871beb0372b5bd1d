#include "maildoor/transfer/download.h"

#include <sys/stat.h>

#include <string>

#include "maildoor/bundle/packing.h"
#include "maildoor/call/caller.h"
#include "maildoor/call/diagnostics.h"
#include "maildoor/call/fossil.h"
#include "maildoor/call/input.h"
#include "maildoor/call/output.h"
#include "maildoor/call/question.h"
#include "maildoor/call/system_log.h"
#include "maildoor/transfer/external.h"
#include "platform/files/dos_file.h"
#include "platform/screen/console.h"

namespace maildoor::transfer {
namespace {

constexpr std::string_view kMenu[] = {
    "\r\nSelect a transfer protocol from the list below:",
    "\r\n",
    "\n",
    "     Zmodem    - the best we've got!\r\n",
    "     1k xmodem - almost 'y-modem'\r\n",
    "     Ymodem    - \"true\" y-modem batch\r\n",
    "     Xmodem    - or crc x-modem (slow!)\r\n",
    "     G-ymodem  - For MNP or V.42 modems ONLY\r\n",
};
// The texts around a kept archive's name, colours marked.
constexpr std::string_view kSaved = "aved[32]";
constexpr std::string_view kBeSureBefore = "\r\n\nBe *SURE* to Download \"[5]";
constexpr std::string_view kBeSureAfter = "[0;1;32]\" this call or it will be deleted!!\r\n";
// Kept apart from the menu because it is shown to a SysOp alone, between the protocols and the
// Quit line.
constexpr std::string_view kSaveLine = "     Save      - download file later\r\n";
constexpr std::string_view kMenuEnd[] = {
    "     Quit      - oops! I can't download...  Delete my file\r\n",
    "\r\n",
    "\nEnter the first character: ",
};

// One pack's names and the call's facts that the sending loop looks at.
struct Pack {
  Caller& caller;
  const PackRequest& req;
  const bundle::Archiver& archiver;
  std::string archive;  // the archive file as a DOS path
  long size = 0;
};

long file_size(Caller& caller, std::string_view dos_path) {
  auto host = caller.paths.find(dos_path);
  struct stat st {};
  if (!host || ::stat(host->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<long>(st.st_size);
}

bool is_sysop(const Pack& p) { return p.req.sysop_record || p.caller.call.caller_is_sysop; }

// Runs the archiver; false (reported locally and in the log) when it failed or wrote nothing.
bool pack_bundle(Pack& p, platform::Programs& programs) {
  Caller& caller = p.caller;
  const auto& setup = p.req.setup;
  const char nc = caller.call.node_char;
  std::string base = bundle::archive_base(setup.OutPath, nc);
  std::string mailbag = bundle::mailbag_name(setup.BBSID, nc, caller.call.node_number);
  caller.console.set_window(1, caller.call.screen_rows);
  caller.console.move_to({1, caller.call.screen_rows});
  // The bar is drawn again once the archiver has run; scrolled up with the text, it would stay
  // behind in the middle of the screen.
  caller.fossil.screen_write_text("\x1b[2K");
  local_print(caller, "\r\n\n");
  for (const auto& stale : bundle::stale_archives(base, mailbag)) delete_dos_file(caller, stale);

  const bool qwk = !p.req.qwk_files.empty();
  const auto exists = [&](std::string_view f) { return dos_file_exists(caller, f); };
  std::string list = qwk ? bundle::qwk_file_list(p.req.qwk_files, setup.Include, exists)
                         : bundle::pack_file_list(nc, setup.Include, exists);
  // A QWK packet is always named, by the BBSID its reply must give back.
  bool named = qwk || (p.req.user.options & formats::kOptionNamedMailbags) != 0;
  if (qwk) {
    p.archive = bundle::qwk_archive(setup.OutPath, setup.qwk_bbsid);
    delete_dos_file(caller, p.archive);
  } else {
    p.archive = named ? bundle::as_directory(setup.OutPath) + mailbag +
                            std::string(p.archiver.mailbag_extension)
                      : base;
  }
  std::string tail = bundle::archiver_tail(p.archiver, p.archive, list);
  std::string name(p.archiver.name);
  caller.unsent_archive = named ? p.archive : p.archive + std::string(p.archiver.own_extension);
  auto rc = run_on_console(caller, programs, name, platform::split_command_tail(tail));
  // An archiver ended by the caller's hang-up has not failed: the call has ended.
  if (!carrier_present(caller)) carrier_lost(caller, 2);
  if (!named) p.archive += p.archiver.own_extension;
  // An archiver that says it worked but left no archive has failed as surely as one that says so.
  p.size = rc && *rc == 0 ? file_size(caller, p.archive) : -1;
  if (rc && *rc == 0 && p.size < 0)
    diagnose(caller,
             name + " " + tail + ": ended with exit status 0 but left no archive " + p.archive);
  if (p.size < 0) {
    colour(caller, 5);
    local_print(caller, cformat("\r\n**ERROR** Executing external '%s' program - Please inform the "
                                "SysOp!!!",
                                name.c_str()));
    write_log(caller, cformat("%s **ERROR** Executing external program %s %s", caller.call.tag(),
                              name.c_str(), tail.c_str()));
    send_text(caller, caller.call.ansi ? "\x1b[0;1;37m\r\n" : "\r\n");
    return false;
  }
  draw_status_bar(caller);
  colour(caller, 32);
  return true;
}

// The menu and its keys; the echoed key is sent by the caller.
char protocol_menu(Pack& p) {
  Caller& caller = p.caller;
  for (auto line : kMenu) send_text(caller, line);
  if (is_sysop(p)) send_text(caller, kSaveLine);
  for (auto line : kMenuEnd) send_text(caller, line);
  const std::string keys = bundle::protocol_keys() + (is_sysop(p) ? "QS" : "Q");
  return static_cast<char>(ask_key(caller, {.keys = keys, .bell = false}));
}

// The SysOp's own local call with SysOpOut set: the bundle stays unpacked there.
bool leave_unpacked(Caller& caller, const PackRequest& req) {
  const CallFacts& call = caller.call;
  if (req.setup.SysOpOut.empty() || !call.caller_is_sysop || !call.local()) return false;
  send_text(caller, cformat("\r\nOutput (not packed) -=> '%s' ", req.setup.SysOpOut.c_str()));
  write_log(caller, cformat("%s **SYSOPOUT** SysOp Sucked Out - %d Messages", call.tag(),
                            req.packed_count));
  send_text(caller, "\r\n");
  return true;
}

void show_packing(Caller& caller, const std::string& name) {
  send_text(caller, "\r\nPacking Your Mail with ");
  send_text(caller, cformat("%s... ", name.c_str()));
  send_marked(caller, "[33][41][5] * * * Please Stand By! * * * [0][1][37][40]");
}

// The key that decides the archive's fate: S for a deferred download and for a local caller
// (who cannot download), else the caller's choice from the menu or the fast pack's protocol.
char delivery_key(Pack& p, const std::string& name, char automatic) {
  Caller& caller = p.caller;
  const CallFacts& call = caller.call;
  const char* archive = p.archive.c_str();
  // From here on a Save keeps the archive for the caller, whatever ends the call.
  if (p.req.setup.DEFER) {
    caller.unsent_archive.clear();
    write_log(caller, cformat("%s **DOWNLOAD** %s User Defered D/L - %d Messages", call.tag(),
                              name.c_str(), p.req.packed_count));
    send_text(caller, "\r\n");
    send_text(caller,
              cformat("\nBe sure to download your file - \" %s \" (%ld bytes)", archive, p.size));
    send_text(caller, "\r\n");
    send_text(caller, "NOTE: It will be deleted when you log off!!!\a\r\n");
    send_text(caller, "\nS");
    return 'S';
  }
  if (call.local()) {
    caller.unsent_archive.clear();
    write_log(caller, cformat("%s **DOWNLOAD** Local %s User Read %d Messages", call.tag(),
                              name.c_str(), p.req.packed_count));
    send_text(caller, "\r\n");
    send_text(caller, cformat("\nFile is \" %s \" (%ld bytes) - LOCAL Users Can't Download!",
                              archive, p.size));
    send_text(caller, "\r\n");
    send_text(caller, "Shell to DOS and Copy File Before Log Off!!!\a\r\n");
    send_text(caller, "\nS");
    return 'S';
  }
  char key = automatic ? automatic : protocol_menu(p);
  if (key == 'S') caller.unsent_archive.clear();
  send_text(caller, cformat("%c", key));
  return key;
}

void keep_saved(Pack& p) {
  Caller& caller = p.caller;
  send_marked(caller, kSaved);
  if (caller.call.local()) return;
  send_marked(caller, kBeSureBefore);
  send_text(caller, p.archive);
  send_marked(caller, kBeSureAfter);
}

// Sends the archive with the protocol of `key`; true when the transfer program succeeded.
bool send_archive(Pack& p, platform::Programs& programs, const std::string& name, char key) {
  Caller& caller = p.caller;
  const CallFacts& call = caller.call;
  const bundle::ProtocolChoice& proto = *bundle::protocol_choice(key);
  send_text(caller, proto.shown);
  send_marked(caller, kStartTheTransfer);
  std::string text = bundle::send_transfer_text(
      bundle::handshake_word(p.req.setup.LockBaud, call.baud), call.baud, proto, p.archive.c_str());
  std::vector<std::string> args{"CON", "handshake"};
  for (auto& word : platform::split_command_tail(text)) args.push_back(std::move(word));

  bool sent = run_transfer(caller, programs, args, {});
  take_line_back(caller, EndFrames::After::download);
  if (!sent) return false;
  delete_dos_file(caller, p.archive);
  write_log(caller, cformat("%s **DOWNLOAD** %s User Downloaded %d Messages", call.tag(),
                            name.c_str(), p.req.packed_count));
  return true;
}

// After a failed transfer: true when the caller tries again; N deletes the archive.
bool try_again(Pack& p) {
  if (ask_try_again(p.caller)) return true;
  delete_dos_file(p.caller, p.archive);
  return false;
}

}  // namespace

Delivery pack_and_send(Caller& caller, const PackRequest& req) {
  if (leave_unpacked(caller, req)) return Delivery::LeftUnpacked;

  platform::Programs& programs = req.programs ? *req.programs : platform::system_programs();
  Pack p{caller, req, bundle::archiver_for(formats::packer(req.user))};
  const std::string name(p.archiver.name);
  show_packing(caller, name);
  if (!pack_bundle(p, programs)) return Delivery::NotPacked;
  if (!caller.call.local()) {
    send_text(caller, "\r\n");
    send_text(caller, "\n");
    send_text(caller, cformat("You Must DownLoad the Messages Now!  File \" %s \" = %ld bytes\r\n",
                              p.archive.c_str(), p.size));
  }

  char automatic = req.fast_pack ? bundle::protocol_key(formats::protocol(req.user)) : 0;
  for (;;) {
    colour(caller, 36);
    const char key = delivery_key(p, name, automatic);
    if (key == 'S') {
      keep_saved(p);
      return Delivery::Saved;
    }
    if (key == 'Q') {
      send_text(caller, "uit & Discard File\r\n");
      delete_dos_file(caller, p.archive);
      return Delivery::Discarded;
    }
    if (send_archive(p, programs, name, key)) return Delivery::Sent;
    if (!try_again(p)) return Delivery::Discarded;
    automatic = 0;
  }
}

}  // namespace maildoor::transfer
