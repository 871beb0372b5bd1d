#include "maildoor/pack.h"

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "maildoor/bbsdata/caller_records.h"
#include "maildoor/bundle/side_files.h"
#include "maildoor/call/call_progress.h"
#include "maildoor/call/caller.h"
#include "maildoor/call/diagnostics.h"
#include "maildoor/call/end_call.h"
#include "maildoor/call/fossil.h"
#include "maildoor/call/input.h"
#include "maildoor/call/output.h"
#include "maildoor/call/question.h"
#include "maildoor/call/system_log.h"
#include "platform/clock.h"
#include "platform/files/dos_file.h"
#include "platform/screen/console.h"

namespace maildoor {
namespace {

// The pack's texts, their colours marked; the numbers are put in with cformat.
constexpr const char* kReplyQuestion = "Do you have a Response Mailbag to Upload ? (Y/N) ";
constexpr const char* kTotals =
    "There are a Total of %u New Messages - %u Available to be Read by You\r\n";
constexpr const char* kOneAvailable =
    "There is only One New Message Available to be Read by You Now...\r\n";
constexpr const char* kNoneAvailable =
    "There are *NO* New Messages Available to be Read by You Now...\r\n";
constexpr const char* kStartQuestionAllMail = "\r\nMessage # to start reading mail ? ";
constexpr const char* kStartQuestion =
    "\r\nMessage # to start reading your mail plus public mail ? ";
constexpr const char* kStartDefault = "[33](Default: %u) [37]";
constexpr const char* kMaximumQuestion =
    "[33]\r\n\nMaximum allowed is %d - enter a *smaller* number if you want less! ";
constexpr const char* kLastReadQuestion =
    "Do you want to Update your \"Last Message Number Read\" to %u ? (Y/N) ";
constexpr const char* kLastReadUpdated =
    "\r\n\"Last Message Number Read\" for You has been Updated to %u\r\n";
constexpr const char* kCountdown = "\n\rAuto-disconnect (if no input) in 10 seconds...";
constexpr const char* kLogoffCancelled =
    "\r\n\n\r          \xAF\xAF\xC4\xC4\xC4> Logoff Cancelled <\xC4\xC4\xC4\xAE\xAE\r\n";
constexpr const char* kNothingRead = "[36]\r\nYou didn't read any messages - Output deleted\r\n";

// A number typed by the caller, read as "%u" reads it into a 16-bit unsigned; nullopt when the
// text does not begin with one.
std::optional<uint16_t> typed_number(const std::string& text) {
  const char* begin = text.c_str();
  char* end = nullptr;
  unsigned long v = std::strtoul(begin, &end, 10);
  if (end == begin) return std::nullopt;
  return static_cast<uint16_t>(v);
}

void reply_question(Caller& caller, CallProgress& values, PackContext& parts) {
  send_text(caller, kReplyQuestion);
  const uint8_t k = ask_key(caller, {.keys = "NY", .ctrl_c_ends = true});
  send_text(caller, cformat("%c\n\r\n", k));
  if (k == 'Y') parts.transfer.upload_reply(caller, values);
}

void show_totals(Caller& caller, const CallProgress& values) {
  if (values.available > 1)
    send_text(caller, cformat(kTotals, values.total_new, values.available));
  else if (values.available == 1)
    send_text(caller, kOneAvailable);
  else
    send_text(caller, kNoneAvailable);
}

// Returns true when the caller typed a start number other than the one offered.
bool start_question(Caller& caller, CallProgress& values, const PackContext& parts) {
  colour(caller, 36);
  if (values.defaults_accepted) return false;
  send_text(caller, caller.call.caller_is_sysop || parts.sysop_record ? kStartQuestionAllMail
                                                                      : kStartQuestion);
  send_marked(caller, cformat(kStartDefault, values.start_number));
  const uint16_t before = values.start_number;
  std::string typed = read_field(caller, 10);
  if (!typed.empty()) {
    if (auto n = typed_number(typed)) values.start_number = *n;
  }
  return values.start_number != before;
}

void maximum_question(Caller& caller, CallProgress& values) {
  uint16_t n = 0;
  do {
    send_marked(caller, cformat(kMaximumQuestion, values.allowance));
    n = values.allowance;
    std::string typed = read_field(caller, 10);
    if (!typed.empty()) {
      if (auto v = typed_number(typed)) n = *v;
    }
    if (n < values.allowance)
      values.allowance = n;
    else
      send_text(caller, "\a");
  } while (n > values.allowance);
}

std::vector<bundle::SideArea> side_areas(const bbsdata::AreaTable& areas) {
  std::vector<bundle::SideArea> out;
  out.reserve(areas.size());
  for (const auto& e : areas)
    out.push_back({e.name, e.tag, e.kind, e.aka, e.read_level, e.default_selection});
  return out;
}

bundle::SideFileCall side_file_call(const Caller& caller, const PackContext& parts) {
  bundle::SideFileCall c;
  c.caller_name = caller.call.caller_name;
  c.caller_is_sysop = caller.call.caller_is_sysop;
  c.security_level = caller.call.security_level;
  c.ra_system = caller.call.ra_system;
  c.flavour = caller.call.flavour;
  c.node_char = caller.call.node_char;
  c.point_net = parts.settings.PointNet;
  c.netmail = parts.settings.NetMail;
  c.bbs_zone = parts.system.bbs_zone;
  c.bbs_net = parts.system.bbs_net;
  c.bbs_node = parts.system.bbs_node;
  c.point = parts.point;
  if (parts.system.ra_system) {
    // Every entry an area's address index can name.
    for (size_t k = 0; k < 256; ++k) {
      auto a = parts.system.address(k);
      c.addresses.push_back({a.zone, a.net, a.node});
    }
  }
  return c;
}

Ending side_file_ending(bundle::BundleFile f) {
  switch (f) {
    case bundle::BundleFile::areas:
      return Ending::AreaFileNotCreated;
    case bundle::BundleFile::user:
      return Ending::UserFileNotCreated;
    default:
      break;
  }
  return Ending::AccessFileNotCreated;
}

// Marks what was handed over as read. The caller has the mail by now, so a failure (the disk,
// a lock) does not undo the delivery: the SysOp is told which files missed their marks and the
// call goes on as a delivered one.
void mark_read(Caller& caller, bundle::MessageBase& base) {
  if (auto marked = base.apply_read_marks(caller.call.caller_name); !marked)
    diagnose(caller, std::string("the messages handed over could not all be marked read in "
                                 "MSGHDR.BBS and MSGTOIDX.BBS: ") +
                         platform::describe(marked.error()));
}

// The side files; a file that cannot be written ends the call with its message.
void write_side_files(Caller& caller, PackContext& parts) {
  auto areas = side_areas(parts.areas);
  auto done =
      bundle::write_side_files(areas, side_file_call(caller, parts), parts.writer, parts.files,
                               [&caller](std::string_view t) { send_text(caller, t); });
  // The tags stay capitalised for the rest of the call.
  for (size_t a = 0; a < areas.size(); ++a) parts.areas[a].tag = areas[a].tag;
  if (done) return;
  std::string text = bundle::create_failure_text(done.error(), caller.call.node_char);
  if (bundle::create_failure_is_local(done.error()))
    local_print(caller, text);
  else
    send_text(caller, text);
  end_call(caller, side_file_ending(done.error()));
}

void last_read_question(Caller& caller, const CallProgress& values, PackContext& parts) {
  const uint16_t high = parts.base.statistics().high_number;
  if (!values.last_read_allowed || high <= parts.last_read) return;
  uint8_t k = 'Y';
  if (!values.logoff_after) {
    colour(caller, 34);
    const std::string question = cformat(kLastReadQuestion, high);
    send_text(caller, "\r\n" + question);
    k = ask_key(caller, {.keys = "YN", .bell = false},
                [&](uint8_t) { send_text(caller, "\r\n\a" + question); });
    send_text(caller, cformat("%c\r\n", k));
  }
  if (k != 'Y') return;
  if (auto done = bbsdata::update_last_read(parts.bbs_access, parts.system,
                                            parts.user_record_number, high, caller.out);
      !done)
    end_with(caller, done.error(), FatalLog::skip);
  send_text(caller, cformat(kLastReadUpdated, high));
}

void save_counters(Caller& caller, unsigned packed, PackContext& parts) {
  formats::DoorUserRecord& r = parts.door_user.record;
  r.messages_downloaded += packed;
  r.mailbags_downloaded = static_cast<uint16_t>(r.mailbags_downloaded + 1);
  std::tm now = caller.clock.local_now();
  r.last_download_time = static_cast<uint32_t>(std::mktime(&now));
  if (auto saved = parts.door_user_file.save(parts.door_user, parts.settings.Point, caller.out);
      !saved)
    end_with(caller, saved.error(), FatalLog::skip);
}

// A key from the local keyboard, then from the caller, without waiting; a remote call without
// carrier ends here.
bool key_now(Caller& caller) {
  if (caller.fossil.key_waiting()) {
    (void)caller.fossil.key_read();
    return true;
  }
  if (!carrier_present(caller)) carrier_lost(caller, 3);
  if (!caller.call.local()) {
    if (caller_char(caller)) return true;
  }
  return false;
}

// The ten seconds before the automatic disconnect. Returns when a key cancelled it; otherwise
// hangs up and ends the call.
void countdown(Caller& caller, Ending disconnect) {
  send_text(caller, kCountdown);
  for (int i = 1;; ++i) {
    caller.clock.sleep_ms(1000);
    if (key_now(caller)) {
      send_text(caller, kLogoffCancelled);
      caller.clock.sleep_ms(2000);
      return;
    }
    if (i < 11) {
      send_text(caller, cformat(" %d", 10 - i));
      continue;
    }
    caller.console.set_colour(7, 0);
    fossil_hang_up(caller);
    fossil_stop(caller);
    end_at_once(disconnect);
  }
}

}  // namespace

bundle::ScanCaller scan_caller(const Caller& caller, bool sysop_record,
                               const std::array<uint8_t, 4>& flags, uint8_t options) {
  bundle::ScanCaller c;
  c.caller_name = caller.call.caller_name;
  c.caller_is_sysop = caller.call.caller_is_sysop;
  c.security_level = caller.call.security_level;
  c.baud = caller.call.baud;
  c.sysop_record = sysop_record;
  c.flags = flags;
  c.options = options;
  return c;
}

namespace {

// The areas, the totals, the start number and the maximum, then the pack scan into the bundle.
// Returns the number of messages the bundle holds, 0 when it could not be written whole.
unsigned fill_bundle(Caller& caller, CallProgress& values, PackContext& parts) {
  for (auto& e : parts.areas) {
    if (e.open_areas) e.open_areas = e.default_selection;
  }
  send_text(caller, "\r\n");
  show_totals(caller, values);
  parts.writer.begin_pack();

  const bool start_changed = start_question(caller, values, parts);
  if (values.start_number <= parts.base.statistics().high_number) {
    if ((parts.door_user.record.options & formats::kOptionAskMaximum) != 0)
      maximum_question(caller, values);
    values.last_read_allowed = true;
    bundle::pack_scan(parts.base, parts.areas,
                      scan_caller(caller, parts.sysop_record, {}, parts.door_user.record.options),
                      {.start_number = values.start_number,
                       .first_start = values.first_start,
                       .allowance = values.allowance,
                       .start_changed = start_changed,
                       .resume_position = values.resume_position},
                      parts.writer, caller.out);
  }
  parts.writer.end_pack();

  colour(caller, 34);
  unsigned packed = parts.writer.packed_count();
  if (packed > 0 && parts.writer.write_failed()) {
    // A bundle cut short by a full disk is not sent as if it held the messages.
    local_print(caller, "\r\n**ERROR** Unable to write the mail bundle - Output deleted\r\n");
    write_log(caller, cformat("%s **ERROR** Unable to write the mail bundle", caller.call.tag()));
    packed = 0;
  }
  if (packed == 0) parts.writer.close_index();
  return packed;
}

// The side files and the hand-over of a bundle that holds mail, then the read marks of what was
// handed over. True when it was handed over.
bool deliver(Caller& caller, CallProgress& values, PackContext& parts, unsigned packed) {
  bool handed_over = false;
  if (packed > 0) {
    if (parts.qwk) {
      bundle::show_pack_total(parts.writer,
                              [&caller](std::string_view t) { send_text(caller, t); });
      values.qwk_files = parts.qwk->file_names();
    } else {
      write_side_files(caller, parts);
    }
    handed_over = parts.transfer.pack_and_send(caller, values, packed);
    if (!handed_over) values.last_read_allowed = false;
  }
  // Only mail the caller received (or that was kept for him) counts as read; any other ending,
  // this one or one that ends the call before it, leaves the base as it was.
  if (handed_over) mark_read(caller, parts.base);
  return handed_over;
}

// The clean-up, the automatic disconnect when the caller asked for it, and the pack's ending.
[[noreturn]] void end_pack(Caller& caller, const CallProgress& values, unsigned packed) {
  clean_up(caller);
  if (caller.call.ansi) send_text(caller, "\x1b[0;37;40m");
  if (values.logoff_after) {
    // The clean-up closed the log; a carrier lost during the countdown is still logged.
    open_system_log(caller);
    countdown(caller, packed == 0             ? Ending::AutoDisconnectNothing
                      : values.reply_uploaded ? Ending::AutoDisconnectReply
                                              : Ending::AutoDisconnectPacked);
  }
  fossil_stop(caller);
  caller.console.set_colour(7, 0);
  Ending e = packed > 0 ? (values.reply_uploaded ? Ending::PackedAfterReply : Ending::PackedNoReply)
                        : (values.reply_uploaded ? Ending::QuitAfterReply : Ending::Declined);
  end_at_once(e);
}

}  // namespace

void pack(Caller& caller, CallProgress& values, PackContext& parts) {
  if (parts.qwk && parts.settings.SysOpOut.empty()) {
    // The packet's files go with the bundle's at the clean-up; with SysOpOut they stay there.
    caller.close_files.push_back([&caller, qwk = parts.qwk] {
      for (const auto& name : qwk->file_names())
        if (auto host = caller.paths.find(name)) ::unlink(host->c_str());
    });
  }
  colour(caller, 33);
  if (!caller.call.local()) reply_question(caller, values, parts);
  const unsigned packed = fill_bundle(caller, values, parts);
  const bool handed_over = deliver(caller, values, parts, packed);
  parts.base.close_headers();
  draw_status_bar(caller);
  fossil_purge_input(caller);
  if (packed == 0) {
    send_marked(caller, kNothingRead);
    values.last_read_allowed = false;
  }

  last_read_question(caller, values, parts);
  parts.base.close_text();
  // A bundle the caller never got (the archiver failed, the transfer was given up, the archive
  // discarded) is no delivery: the counters stay and the BBS hears that no mail was packed.
  const unsigned delivered = handed_over ? packed : 0;
  if (delivered > 0) save_counters(caller, delivered, parts);
  end_pack(caller, values, delivered);
}

}  // namespace maildoor
