// A test tool on the real line, console, clock and programs: the door's start-up with no BBS data,
// the caller's record from DVN_CONF.SYS, then D packs and sends the bundle in the current
// directory, U receives a reply mailbag, Q ends. Settings come as arguments: packer=N,
// protocol=N, named, fast, defer, mkomv, lockbaud=N, indir=DIR, outpath=DIR, bbsid=ID.
// Built with the tests only.
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "maildoor/bbsdata/door_user_file.h"
#include "maildoor/call/caller.h"
#include "maildoor/call/end_call.h"
#include "maildoor/call/input.h"
#include "maildoor/call/output.h"
#include "maildoor/call/start_call.h"
#include "maildoor/call/system_log.h"
#include "maildoor/door_main.h"
#include "maildoor/transfer/download.h"
#include "maildoor/transfer/upload.h"
#include "platform/line/line.h"

namespace {

// Leaves the three start-up steps empty, so run_door works with no BBS files and the callback in
// main has to build the access settings and the user record itself.
class NoBbsData final : public maildoor::StartupSteps {
 public:
  void read_exit_information(maildoor::Caller&, maildoor::CallState&) override {}
  void load_configuration(maildoor::Caller&, maildoor::CallState&) override {}
  void read_setup(maildoor::Caller&, maildoor::CallState&) override {}
};

struct Options {
  maildoor::bbsdata::SetupSettings setup;
  // Unset means the value in the caller's stored record is kept; only a given argument overrides
  // it.
  std::optional<int> packer, protocol;
  bool named = false;
  bool fast = false;
};

// Arguments are matched by prefix or as a whole word, a later one overrides an earlier one, and an
// unknown one is passed over without a message.
Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    // Gives the text after the key, or nothing when the argument has another key. "packer=" with
    // nothing after it still counts as given and becomes 0 through atoi.
    auto value = [&](std::string_view key) -> std::optional<std::string> {
      if (!a.starts_with(key)) return std::nullopt;
      return std::string(a.substr(key.size()));
    };
    if (auto v = value("packer=")) o.packer = std::atoi(v->c_str());
    if (auto v = value("protocol=")) o.protocol = std::atoi(v->c_str());
    if (auto v = value("lockbaud="))
      o.setup.LockBaud = static_cast<uint16_t>(std::atoi(v->c_str()));
    if (auto v = value("indir=")) o.setup.InDir = *v;
    if (auto v = value("outpath=")) o.setup.OutPath = *v;
    if (auto v = value("bbsid=")) o.setup.BBSID = *v;
    if (a == "named") o.named = true;
    if (a == "fast") o.fast = true;
    if (a == "defer") o.setup.DEFER = true;
    if (a == "mkomv") o.setup.MKOMV = true;
  }
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  platform::install_hangup_signals();
  // A named object, so that it lasts until main returns; a temporary would be gone before run_door
  // starts.
  maildoor::SignalKeysOff break_checking_off;
  NoBbsData steps;
  Options opt = parse(argc, argv);
  return maildoor::run_door(argc, steps, [&](maildoor::Caller& caller, maildoor::CallState&) {
    using namespace maildoor;
    CallerTalk& out = caller.out;
    maildoor::bbsdata::BbsAccess setting{
        &caller.paths,    false, "", caller.call.sharing, caller.call.ansi, caller.call.caller_name,
        caller.call.tag()};
    maildoor::bbsdata::BbsSystem sys;
    maildoor::bbsdata::DoorUserFile file(setting, sys);
    // Comes before the look-up, which needs the file. A failure is only reported on standard
    // error, and the run goes on.
    if (auto created = file.create_if_missing(); !created) std::cerr << created.error() << "\n";
    maildoor::bbsdata::DoorUser user = file.look_up(caller.call.caller_name, out);
    // These overrides change the record in memory. They reach the file only when the upload's save
    // callback writes the user.
    if (opt.packer) formats::set_packer(user.record, static_cast<formats::Packer>(*opt.packer));
    if (opt.protocol)
      formats::set_protocol(user.record, static_cast<formats::Protocol>(*opt.protocol));
    if (opt.named) user.record.options |= formats::kOptionNamedMailbags;

    // Sent once the user record is complete, so whoever drives the probe can wait for it before
    // sending keys.
    send_text(caller, "READY\r\n");
    // The loop has no exit of its own; Q leaves it through end_call.
    for (;;) {
      uint8_t k = get_key(caller);
      if (k == 'Q') end_call(caller, Ending::Declined);
      if (k == 'D') {
        maildoor::transfer::PackRequest req{opt.setup, user.record, false, 3, opt.fast};
        auto d = maildoor::transfer::pack_and_send(caller, req);
        // Turns the delivery result into the question that matters to a reader: whether the
        // last-read pointers may move. Both the number and the answer go out on one line of fixed
        // form.
        const bool last_read_allowed = maildoor::transfer::handed_over(d);
        send_text(caller, cformat("\r\n<DELIVERY %d LAST-READ %s>\r\n", static_cast<int>(d),
                                  last_read_allowed ? "ALLOWED" : "REFUSED"));
      }
      if (k == 'U') {
        // The callback captures the user by reference, so the save sees the count that
        // upload_reply has just raised in the same record. If the save fails the error is shown
        // and the call ends, and no UPLOADED line follows.
        maildoor::transfer::UploadRequest req{opt.setup, user.record, [&] {
                                                if (auto r = file.save(user, std::nullopt, out);
                                                    !r) {
                                                  maildoor::bbsdata::show(r.error(), out);
                                                  end_call(caller, Ending::DoorUserFileNotSaved);
                                                }
                                              }};
        const bool reply_uploaded = maildoor::transfer::upload_reply(caller, req);
        send_text(caller, cformat("\r\n<UPLOADED %d>\r\n", reply_uploaded ? 1 : 0));
      }
    }
  });
}
