// The door's exit codes: every way a call can end, and which endings run the clean-up. Every
// layer names its failure by its Ending; the call turns it into the exit in one place.
#pragma once

#include <cstdint>
#include <string_view>

namespace maildoor {

// Every way the door can end. Some exit codes are shared by two endings (86, 98).
enum class Ending {
  Declined,               // 0: declined the welcome, or quit / found nothing, no reply
  PackedNoReply,          // 1
  QuitAfterReply,         // 2
  PackedAfterReply,       // 3
  AutoDisconnectNothing,  // 4
  AutoDisconnectPacked,   // 5
  AutoDisconnectReply,    // 6
  NoDropFile,             // 12
  NoMessageText,          // 13
  MessageHeadersLocked,   // 14
  BundleNotCreated,       // 15
  NoToIndex,              // 17
  NoUsersFile,            // 18
  MailIndexNotCreated,    // 25
  AreaFileNotCreated,     // 50
  SummaryNotCreated,      // 66
  InputTimedOut,          // 69
  UserFileNotCreated,     // 75
  DoorUserFileNotSaved,   // 83
  NoMessagesRa,           // 84
  NoConfigBbs,            // 85
  NoConfigRa,             // 86, at once
  NodeBusy,               // 87
  FossilFailed,           // 86, with clean-up
  NoSystemLog,            // 97
  ExitInfoLocked,         // 98
  AccessFileNotCreated,   // 98
  BadDropFile,            // 99
  CarrierDroppedSending,  // 101
  NoCarrierBeforeSend,    // 102
  CarrierLostWaiting,     // 103
  CtrlC,                  // 255
};

struct EndingInfo {
  Ending ending;
  uint8_t code;
  bool clean_up;  // orderly endings close the files and delete the loose bundle first
  std::string_view situation;
};

// The table of exit codes: the program's result to the BBS.
inline constexpr EndingInfo kEndings[] = {
    {Ending::Declined, 0, true, "declined, or quit without a reply"},
    {Ending::PackedNoReply, 1, true, "pack with messages, no reply uploaded"},
    {Ending::QuitAfterReply, 2, true, "quit or nothing packed, after a reply upload"},
    {Ending::PackedAfterReply, 3, true, "pack with messages, after a reply upload"},
    {Ending::AutoDisconnectNothing, 4, true, "automatic disconnect, nothing packed"},
    {Ending::AutoDisconnectPacked, 5, true, "automatic disconnect, messages packed"},
    {Ending::AutoDisconnectReply, 6, true, "automatic disconnect, packed, reply uploaded"},
    {Ending::NoDropFile, 12, false, "no drop file"},
    {Ending::NoMessageText, 13, false, "no MSGTXT.BBS"},
    {Ending::MessageHeadersLocked, 14, false, "MSGHDR.BBS cannot be opened for update"},
    {Ending::BundleNotCreated, 15, false, "message bundle file cannot be created"},
    {Ending::NoToIndex, 17, false, "no MSGTOIDX.BBS"},
    {Ending::NoUsersFile, 18, false, "USERS.BBS cannot be opened"},
    {Ending::MailIndexNotCreated, 25, false, "message index file cannot be created"},
    {Ending::AreaFileNotCreated, 50, false, "bundle area file cannot be created"},
    {Ending::SummaryNotCreated, 66, false, "summary file cannot be created"},
    {Ending::InputTimedOut, 69, true, "no key for 3278 ticks"},
    {Ending::UserFileNotCreated, 75, false, "bundle user file cannot be created"},
    {Ending::DoorUserFileNotSaved, 83, false, "door user file cannot be opened for saving"},
    {Ending::NoMessagesRa, 84, false, "MESSAGES.RA cannot be opened"},
    {Ending::NoConfigBbs, 85, false, "CONFIG.BBS cannot be found"},
    {Ending::NoConfigRa, 86, false, "CONFIG.RA cannot be found"},
    {Ending::FossilFailed, 86, true, "the FOSSIL does not answer"},
    {Ending::NodeBusy, 87, false, "another call holds the node directory"},
    {Ending::NoSystemLog, 97, false, "the system log cannot be opened"},
    {Ending::ExitInfoLocked, 98, false, "EXITINFO.BBS cannot be opened for update"},
    {Ending::AccessFileNotCreated, 98, false, "bundle access file cannot be created"},
    {Ending::BadDropFile, 99, false, "the drop file ends too early"},
    {Ending::CarrierDroppedSending, 101, true, "carrier dropped while a character was sent"},
    {Ending::NoCarrierBeforeSend, 102, true, "no carrier before a character was sent"},
    {Ending::CarrierLostWaiting, 103, true, "no carrier while waiting for a key"},
    {Ending::CtrlC, 255, false, "Ctrl-C to a yes/no question"},
};

constexpr const EndingInfo& ending_info(Ending e) {
  for (const auto& info : kEndings) {
    if (info.ending == e) return info;
  }
  return kEndings[0];  // unreachable: every Ending has a row
}

constexpr uint8_t exit_code(Ending e) { return ending_info(e).code; }

}  // namespace maildoor
