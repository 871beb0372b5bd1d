// The caller as the BBS describes the call: EXITINFO.BBS, the caller's USERS.BBS record, and the
// last-read pointers that the door moves forward in EXITINFO.BBS, USERS.BBS and LASTREAD.BBS.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <expected>
#include <string>

#include "maildoor/bbsdata/bbs_system.h"
#include "maildoor/bbsdata/door_io.h"

namespace maildoor::bbsdata {

struct ExitInformation {
  uint16_t user_record_number = 0;  // 0 is the SysOp's own record
  std::string last_call_date;       // "mm-dd-yy", for the new-uploads search
  // Under the 2.50 generation, the name in the caller's user record that the exit information
  // holds (the host's own copy of it); empty for the older generation.
  std::string record_name;
};

struct CallerBbsRecord {
  uint16_t last_read = 0;          // the smaller of the record's high message read and high_number
  std::array<uint8_t, 4> flags{};  // the caller's access flags
};

// Reads EXITINFO.BBS from where the call's setting says; 98 when it cannot be opened for update
// or its size does not fit the configuration's generation; 86 for a RemoteAccess 2.50 file when
// CONFIG.RA was not read.
std::expected<ExitInformation, Fatal> read_exit_info(const BbsAccess& call);

// Ends with 18 when USERS.BBS's size does not fit the configuration's generation; a file that
// will not open is left to read_caller_record.
std::expected<void, Fatal> check_users_layout(const BbsAccess& call, const BbsSystem& sys);

// Reads the caller's USERS.BBS record; 18 when the file cannot be opened. A record beyond the end
// of the file reads as zeros.
std::expected<CallerBbsRecord, Fatal> read_caller_record(const BbsAccess& call,
                                                         const BbsSystem& sys,
                                                         uint16_t user_record_number,
                                                         uint16_t high_number);

// Moves the caller's last-read pointers to `v`: EXITINFO.BBS (98 on failure), then USERS.BBS (18;
// a record that is not in the file is not written), then, when the BBS keeps it and the caller's
// USERS.BBS record exists, LASTREAD.BBS, whose failure is reported to the caller and passed over.
std::expected<void, Fatal> update_last_read(const BbsAccess& call, const BbsSystem& sys,
                                            uint16_t user_record_number, uint16_t v,
                                            CallerTalk& out);

// "dd Mon yy  hh:mm:ss" with the day and hour blank-padded.
std::string timestamp_text(const std::tm& now);

// Sends the line that tells the caller the time that new mail will be stamped with.
void show_timestamp(const std::tm& now, bool ansi, CallerTalk& out);

}  // namespace maildoor::bbsdata
