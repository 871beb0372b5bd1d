/*
 * Reads the caller's record number and reading position from the BBS's files, and writes the new
 * position back after a session. read_exit_info gives the record number that read_caller_record
 * and update_last_read use to find the caller in USERS.BBS. Each step follows the generation in
 * BbsAccess, because record sizes, field offsets and the width of the high-read field differ
 * between the two layouts. Sizes are checked against that generation, so that one layout is not
 * decoded as the other.
 */
#include "maildoor/bbsdata/caller_records.h"

#include <cstdio>
#include <optional>

#include "formats/bbs_users.h"
#include "formats/dates.h"
#include "formats/ra250.h"
#include "maildoor/bbsdata/bbs_paths.h"
#include "platform/files/dos_file.h"

namespace maildoor::bbsdata {
namespace {

constexpr std::string_view kExitInfoFailed =
    "\r\nE r r o r  9 8 - Unable to open 'ExitInfo.BBS' with Read/Write Access!\r\n\n";
// Without its record number the caller would become record 0, the SysOp: a cut file is refused.
constexpr std::string_view kExitInfoShort =
    "\r\nE r r o r  9 8 - 'ExitInfo.BBS' is too short (453 bytes needed)!\r\n\n";
constexpr std::string_view kUsersFailed =
    "\r\n**ERROR 18** Unable to Open USERS.BBS - Program Terminated\r\n";
constexpr std::string_view kLastReadFailed = "\r\n**ERROR 9** Unable to Update LASTREAD.BBS\r\n";

Fatal exit_info_failed() {
  return Fatal{Ending::ExitInfoLocked, std::string(kExitInfoFailed), true};
}
// Shares its ending with exit_info_failed, so the door's exit code is the same and only the text
// tells the two apart.
Fatal exit_info_short() { return Fatal{Ending::ExitInfoLocked, std::string(kExitInfoShort), true}; }
Fatal users_failed() { return Fatal{Ending::NoUsersFile, std::string(kUsersFailed), true}; }

// A file that was not found and one that will not open for writing give the same nullopt, so each
// caller needs only one error for both.
std::optional<platform::File> open_update(const std::optional<std::string>& host) {
  if (!host) return std::nullopt;
  auto f = platform::File::open_update(*host);
  if (!f) return std::nullopt;
  return std::move(*f);
}

std::optional<platform::File> open_exit_info(const BbsAccess& call) {
  return open_update(call.paths->find(call.exit_info_path));
}

// On a RemoteAccess system the current directory is tried first, then the system directory, then
// the message-base directory. Elsewhere only the current directory counts.
std::optional<platform::File> open_users(const BbsAccess& call, const BbsSystem& sys) {
  if (!call.ra_system) return open_update(call.paths->find("USERS.BBS"));
  return open_update(find_first(
      *call.paths, {"USERS.BBS", sys.system_dir() + "USERS.BBS", sys.msgbase_dir() + "USERS.BBS"}));
}

std::array<std::byte, 2> word(uint16_t v) {
  std::array<std::byte, 2> b{};
  formats::put_u16(b, 0, v);
  return b;
}

// The 2.50 layout keeps the high-read number in four bytes where the older one has two. Writing
// only a word there would leave the old upper half in place.
std::array<std::byte, 4> long_word(uint32_t v) {
  std::array<std::byte, 4> b{};
  formats::put_u32(b, 0, v);
  return b;
}

bool ra250(const BbsAccess& call) { return call.generation == Generation::ra250; }

size_t user_size(const BbsAccess& call) {
  return ra250(call) ? formats::kRa250UserSize : formats::kBbsUserSize;
}

// Whether USERS.BBS's size fits the configuration's generation: whole 1016-byte records under
// 2.50; under the older generation only a file of whole 1016-byte records that cannot be whole
// 158-byte ones is refused, so that any older file reads as it always has.
std::expected<void, Fatal> users_fit(const BbsAccess& call, uint64_t size) {
  // An empty file passes under either generation, since 0 is a multiple of both sizes.
  if (ra250(call)) {
    if (size % formats::kRa250UserSize == 0) return {};
    return std::unexpected(layout_fault(
        call, Ending::NoUsersFile, "USERS.BBS does not hold 1016-byte records (CONFIG.RA 2.50)"));
  }
  // Some sizes fit both layouts: 79 records of 1016 bytes are 80264 bytes, which is also 508
  // records of 158. Such a file is taken as the older kind.
  if (size % formats::kBbsUserSize != 0 && size % formats::kRa250UserSize == 0)
    return std::unexpected(layout_fault(
        call, Ending::NoUsersFile, "USERS.BBS holds 2.50 records, the configuration is older"));
  return {};
}

std::expected<ExitInformation, Fatal> read_ra250_exit_info(const BbsAccess& call, platform::File& f,
                                                           uint64_t size) {
  // The size must match exactly, unlike the older layout below, where a longer file is accepted
  // and only its first part read.
  if (size != formats::kRa250ExitInfoSize)
    return std::unexpected(layout_fault(
        call, Ending::ExitInfoLocked,
        "EXITINFO.BBS is " + std::to_string(size) + " bytes, not 2363 as CONFIG.RA 2.50 needs"));
  std::array<std::byte, formats::kRa250ExitInfoSize> buf{};
  auto got = f.read_at(0, buf);
  if (!got) return std::unexpected(exit_info_failed());
  // The size was right a moment ago, so this catches a file cut between the two calls.
  if (*got < buf.size()) return std::unexpected(exit_info_short());
  auto info = formats::decode_ra250_exit_info(buf);
  // A negative record number names no record: it reads past the end of USERS.BBS.
  return ExitInformation{static_cast<uint16_t>(info->user_record_number), info->user.last_call_date,
                         info->user.name};
}

}  // namespace

std::expected<ExitInformation, Fatal> read_exit_info(const BbsAccess& call) {
  // Opened for update although it is only read here, so a file without write access is refused now
  // and not first when update_last_read has to store the position.
  auto f = open_exit_info(call);
  if (!f) return std::unexpected(exit_info_failed());
  auto size = f->size();
  if (!size) return std::unexpected(exit_info_failed());
  if (ra250(call)) return read_ra250_exit_info(call, *f, *size);
  // Without a configuration that was read there is no generation to mix with: what is missing is
  // the configuration.
  if (*size == formats::kRa250ExitInfoSize && call.ra_system && !call.config_read)
    return std::unexpected(config_ra_missing());
  // Reached only when CONFIG.RA was read or the system is not RemoteAccess, so the exit
  // information really disagrees with the configuration.
  if (*size == formats::kRa250ExitInfoSize)
    return std::unexpected(layout_fault(call, Ending::ExitInfoLocked,
                                        "EXITINFO.BBS has the 2.50 layout, the configuration not"));
  std::array<std::byte, formats::kExitInfoSize> buf{};
  auto got = f->read_at(0, buf);
  if (!got) return std::unexpected(exit_info_failed());
  // A short read would leave zeros in the buffer, and a record number of 0 means the SysOp.
  if (*got < buf.size()) return std::unexpected(exit_info_short());
  auto info = formats::decode_exit_info(buf);
  return ExitInformation{info->user_record_number, info->user.last_call_date};
}

// Compares sizes only. A file that cannot be opened or measured passes, because read_caller_record
// reports a USERS.BBS that will not open with its own error.
std::expected<void, Fatal> check_users_layout(const BbsAccess& call, const BbsSystem& sys) {
  auto f = open_users(call, sys);
  if (!f) return {};
  auto size = f->size();
  if (!size) return {};
  return users_fit(call, *size);
}

// Gives the caller's high-read number, held down to `high_number`, together with the flags. A
// position beyond the highest message would otherwise hide new mail.
std::expected<CallerBbsRecord, Fatal> read_caller_record(const BbsAccess& call,
                                                         const BbsSystem& sys,
                                                         uint16_t user_record_number,
                                                         uint16_t high_number) {
  auto f = open_users(call, sys);
  if (!f) return std::unexpected(users_failed());
  if (ra250(call)) {
    std::array<std::byte, formats::kRa250UserSize> buf{};
    if (!f->read_at(uint64_t{formats::kRa250UserSize} * user_record_number, buf))
      return std::unexpected(users_failed());
    auto rec = formats::decode_ra250_user(buf);
    // Compared in 32 bits and narrowed afterwards. With 70000 stored and a high number of 5000 the
    // result is 5000; narrowing first would turn 70000 into 4464 and give that instead. The
    // minimum is never above `high_number`, so the later cast loses nothing.
    uint32_t high = std::min<uint32_t>(high_number, rec->high_read);
    return CallerBbsRecord{static_cast<uint16_t>(high), rec->flags};
  }
  std::array<std::byte, formats::kBbsUserSize> buf{};
  if (!f->read_at(uint64_t{formats::kBbsUserSize} * user_record_number, buf))
    return std::unexpected(users_failed());
  auto rec = formats::decode_bbs_user(buf);
  return CallerBbsRecord{std::min(high_number, rec->high_read), rec->flags};
}

// Stores `v` in the exit information, then USERS.BBS, then LASTREAD.BBS. A failure in the first
// two ends the call with an error, and what was written before it stays written. A failure in the
// last is only told to the caller.
std::expected<void, Fatal> update_last_read(const BbsAccess& call, const BbsSystem& sys,
                                            uint16_t user_record_number, uint16_t v,
                                            CallerTalk& out) {
  {
    // The block limits the file's lifetime, so it is let go before USERS.BBS is opened.
    auto f = open_exit_info(call);
    if (!f) return std::unexpected(exit_info_failed());
    // The 2.50 host saves the caller's record held in the exit information to USERS.BBS at
    // log-off, so that copy is the one that counts.
    bool written = ra250(call) ? f->write_at(formats::kRa250ExitInfoHighRead, long_word(v)) &&
                                     f->write_at(formats::kRa250ExitInfoReadThru, word(v))
                               : f->write_at(formats::kExitInfoHighRead, word(v)) &&
                                     f->write_at(formats::kExitInfoLastRead, word(v));
    if (!written) return std::unexpected(exit_info_failed());
  }
  bool record_exists = false;
  {
    auto f = open_users(call, sys);
    if (!f) return std::unexpected(users_failed());
    // A byte offset, not a number. With ten 158-byte records the file has 1580 bytes: record 9
    // starts at 1422 and ends exactly there, so it exists, while record 10 would need 1738 and
    // does not. A size that cannot be read counts as no record.
    uint64_t record = uint64_t{user_size(call)} * user_record_number;
    auto size = f->size();
    // Writing past the end would leave a half record in the BBS's user file.
    record_exists = size && *size >= record + user_size(call);
    // A record that does not exist counts as written, so it is passed over without an error.
    bool written = !record_exists ||
                   (ra250(call) ? f->write_at(record + formats::kRa250UserHighRead, long_word(v))
                                : f->write_at(record + formats::kBbsUserHighRead, word(v)));
    if (!written) return std::unexpected(users_failed());
  }
  // A record number past the end of USERS.BBS names nobody: LASTREAD.BBS is not grown for it.
  if (!sys.lastread_in_use() || !record_exists) return {};
  // The system directory is not among the places here, unlike in the search for USERS.BBS.
  auto f =
      open_update(find_first(*call.paths, {"LASTREAD.BBS", sys.msgbase_dir() + "LASTREAD.BBS"}));
  if (!f || !f->write_at(uint64_t{formats::kLastReadSize} * user_record_number,
                         formats::encode(formats::uniform_last_read(v)))) {
    // Not fatal: the exit information and USERS.BBS already hold the new position, so the function
    // still reports success.
    out.send_text(kLastReadFailed);
  }
  return {};
}

// The day and hour are padded with a blank, the rest with zeros, and the month is cut or padded to
// three characters, which keeps the width constant. 5 March 2024 at 9:04:07 gives " 5 Mar 24
// 9:04:07" when the month's text begins with "Mar". tm_mon counts from 0 and month_name from 1,
// hence the added 1.
std::string timestamp_text(const std::tm& now) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%2d %-3.3s %02d  %2d:%02d:%02d", now.tm_mday,
                std::string(formats::month_name(now.tm_mon + 1)).c_str(),
                (now.tm_year + 1900) % 100, now.tm_hour, now.tm_min, now.tm_sec);
  return buf;
}

// Without `ansi` the same text goes out with no colour changes. With it, colour 33 stays in force
// for whatever is sent next.
void show_timestamp(const std::tm& now, bool ansi, CallerTalk& out) {
  if (ansi) out.colour(37);
  out.send_text("Any new mail you read will be timestamped  ");
  if (ansi) out.colour(34);
  out.send_text(timestamp_text(now) + "\r\n");
  if (ansi) out.colour(33);
}

}  // namespace maildoor::bbsdata
