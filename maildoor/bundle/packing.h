// The names and command lines of packing and of the transfers: which archiver, what the archive
// and the named mailbag are called, what the archiver and the transfer program are told.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/door_user.h"

namespace maildoor::bundle {

// An archiver as the door runs it.
struct Archiver {
  std::string_view name;               // the program, found through PATH
  std::string_view own_extension;      // what the archiver adds to an archive named without one
  std::string_view mailbag_extension;  // the named mailbag's
};

// LHARC for packer 3, PKZIP for 2, PKARC for anything else.
const Archiver& archiver_for(formats::Packer packer);

// A directory setting with the backslash it needs before a file name; empty stays empty.
std::string as_directory(std::string_view dir);

// "BAT1MAIL" with the node character for the digit, after the OutPath directory when set.
std::string archive_base(std::string_view out_path, char node_char);

// The named mailbag without its extension: the 8-character BBS identifier, or "UNKNOWN1" without
// one, its 8th character the node character on every node but node 1.
std::string mailbag_name(std::string_view bbsid, char node_char, int node_number);

// The archives an earlier pack on this node may have left, in the order they are deleted.
std::vector<std::string> stale_archives(std::string_view base, std::string_view mailbag);

// The bundle's five patterns, then the Include file, ZIP_ONLY.OMV or else ARC_ONLY.OMV, and
// OORIGIN.OMV, each only when `exists` finds it in the current directory.
std::string pack_file_list(char node_char, std::string_view include,
                           const std::function<bool(std::string_view)>& exists);

// The QWK packet's files, then the Include file when `exists` finds it in the current directory.
std::string qwk_file_list(const std::vector<std::string>& files, std::string_view include,
                          const std::function<bool(std::string_view)>& exists);

// "<BBSID>.QWK" after the OutPath directory when set.
std::string qwk_archive(std::string_view out_path, std::string_view qwk_bbsid);

// The archiver's command tail for `archive` and the file list.
std::string archiver_tail(const Archiver& a, std::string_view archive, std::string_view file_list);

// "both" when LockBaud is set or the line is faster than 2400 bps, else "on".
std::string_view handshake_word(uint16_t lock_baud, uint32_t baud);

// One transfer protocol of the menus: its key, the rest of its name shown after the echoed key,
// and the transfer program's commands for sending and receiving.
struct ProtocolChoice {
  char key;
  std::string_view shown;
  std::string_view send;
  std::string_view receive;
  bool receive_needs_name;
};

// The protocol of a menu key (Z, 1, X, Y, G), or nullptr.
const ProtocolChoice* protocol_choice(char key);
// Every protocol's menu key, in the table's order.
std::string protocol_keys();

// The key that the caller's protocol setting stands for: Z, Y or X; 0 for "ask".
char protocol_key(formats::Protocol p);

// The transfer text that follows "CON handshake" when the archive is sent.
std::string send_transfer_text(std::string_view handshake, uint32_t baud, const ProtocolChoice& p,
                               std::string_view archive);

// The transfer program's arguments for a receive; `file_name` only where the protocol needs one.
std::vector<std::string> receive_arguments(std::string_view handshake, uint32_t baud,
                                           const ProtocolChoice& p, std::string_view file_name);

// True for a plain DOS file name: 1 to 8 characters, optionally a dot and up to 3 more, of the
// characters DOS allows in names, not beginning with "-"; no drive, no directory.
bool plain_dos_file_name(std::string_view name);

}  // namespace maildoor::bundle
