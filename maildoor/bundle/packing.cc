/*
 * Turns the door's settings into names and command text for packing and transfers. The archiver
 * and protocol tables are constants; the lookup functions return references or pointers into them,
 * and the command builders take those entries back. The file-list builders ask the caller's exists
 * function about optional files, so nothing here touches the disk itself.
 */
#include "maildoor/bundle/packing.h"

#include <array>

#include "maildoor/core/cformat.h"
#include "platform/programs/programs.h"

namespace maildoor::bundle {
namespace {

// These entries are told apart by address in archiver_tail(), so callers pass on the reference
// from archiver_for(); a copy of kPkzip would get PKARC's tail.
constexpr Archiver kPkarc{"PKARC", ".ARC", ".AXR"};
constexpr Archiver kPkzip{"PKZIP", ".ZIP", ".ZXR"};
constexpr Archiver kLharc{"LHARC", ".LZH", ".LXR"};

// The shown text completes the echoed key: 1 followed by "k-xmodem" reads "1k-xmodem".
constexpr std::array<ProtocolChoice, 5> kProtocols{{
    {'Z', "-modem\r\n", "sz", "rz", false},
    {'1', "k-xmodem\r\n", "sx -k", "rx -k", true},
    {'X', "-modem(CRC)\r\n", "sx", "rx", true},
    {'Y', "-modem\r\n", "sb -k", "rb", true},
    {'G', "-ymodem\r\n", "sb -k", "rb -g", true},
}};

bool dos_name_char(unsigned char c) {
  // The parameter is unsigned so that bytes from 128 up, the extended DOS characters, pass here
  // instead of comparing as negative numbers.
  if (c >= 128) return true;
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'()-@^_`{}~").find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

const Archiver& archiver_for(formats::Packer packer) {
  switch (packer) {
    case formats::Packer::lharc:
      return kLharc;
    case formats::Packer::pkzip:
      return kPkzip;
    default:
      return kPkarc;
  }
}

std::string as_directory(std::string_view dir) {
  std::string out(dir);
  // An empty setting gets no backslash, because a lone one would mean the root directory instead
  // of the current one.
  if (!out.empty() && out.back() != '\\') out.push_back('\\');
  return out;
}

std::string archive_base(std::string_view out_path, char node_char) {
  return as_directory(out_path) + "BAT" + node_char + "MAIL";
}

std::string mailbag_name(std::string_view bbsid, char node_char, int node_number) {
  std::string name = bbsid.empty() ? std::string("UNKNOWN1") : std::string(bbsid);
  // Node 2 with node character 2 turns "UNKNOWN1" into "UNKNOWN2". The size check keeps index 7
  // inside the string, so a shorter identifier stays unchanged.
  if (node_number != 1 && name.size() >= 8) name[7] = node_char;
  return name;
}

std::vector<std::string> stale_archives(std::string_view base, std::string_view mailbag) {
  std::string b(base), m(mailbag);
  return {b + ".ZIP", m + ".ZXR", b + ".LZH", m + ".LXR",
          b + ".ARC", m + ".AXR", b + ".ZOO", m + ".OXR"};
}

std::string pack_file_list(char node_char, std::string_view include,
                           const std::function<bool(std::string_view)>& exists) {
  int n = node_char;
  std::string list =
      cformat("BAT%c*.OMV ????%c*.OMV SUMMARY%c.OMV AREAS%c.OMV ACCESS%c.OMV", n, n, n, n, n);
  if (!include.empty() && exists(include)) list += " " + std::string(include);
  // At most one of the two marker files is packed; ZIP_ONLY.OMV wins when both exist.
  if (exists("ZIP_ONLY.OMV")) {
    list += " ZIP_ONLY.OMV";
  } else if (exists("ARC_ONLY.OMV")) {
    list += " ARC_ONLY.OMV";
  }
  if (exists("OORIGIN.OMV")) list += " OORIGIN.OMV";
  return list;
}

std::string qwk_file_list(const std::vector<std::string>& files, std::string_view include,
                          const std::function<bool(std::string_view)>& exists) {
  std::string list;
  for (const auto& f : files) list += (list.empty() ? "" : " ") + f;
  if (!include.empty() && exists(include)) list += " " + std::string(include);
  return list;
}

std::string qwk_archive(std::string_view out_path, std::string_view qwk_bbsid) {
  return as_directory(out_path) + std::string(qwk_bbsid) + ".QWK";
}

std::string archiver_tail(const Archiver& a, std::string_view archive, std::string_view file_list) {
  std::string arc(archive), list(file_list);
  // The add command differs by program: "a -m" for LHARC, "-a" for PKZIP and plain "a" for PKARC.
  if (&a == &kLharc) return "a -m " + arc + " " + list;
  return std::string(&a == &kPkzip ? "-a" : "a") + " " + arc + " " + list;
}

std::string_view handshake_word(uint16_t lock_baud, uint32_t baud) {
  // An unlocked line at exactly 2400 still gets "on"; 9600 gets "both".
  return lock_baud != 0 || baud > 2400 ? "both" : "on";
}

const ProtocolChoice* protocol_choice(char key) {
  // The match is case-sensitive, so a lowercase z finds nothing. The pointer refers to the static
  // table and stays valid.
  for (const auto& p : kProtocols)
    if (p.key == key) return &p;
  return nullptr;
}

std::string protocol_keys() {
  std::string keys;
  for (const auto& p : kProtocols) keys += p.key;
  return keys;
}

char protocol_key(formats::Protocol p) {
  switch (p) {
    case formats::Protocol::zmodem:
      return 'Z';
    case formats::Protocol::ymodem:
      return 'Y';
    case formats::Protocol::xmodem:
      return 'X';
    default:
      // This is the NUL character, not the digit; no table entry has it, so protocol_choice()
      // returns nullptr for it.
      return 0;
  }
}

std::string send_transfer_text(std::string_view handshake, uint32_t baud, const ProtocolChoice& p,
                               std::string_view archive) {
  // A string_view need not end in a NUL, so the handshake word is printed with an explicit length.
  return cformat("%.*s estimate 0 %u ", static_cast<int>(handshake.size()), handshake.data(),
                 static_cast<unsigned>(baud)) +
         std::string(p.send) + " " + std::string(archive);
}

std::vector<std::string> receive_arguments(std::string_view handshake, uint32_t baud,
                                           const ProtocolChoice& p, std::string_view file_name) {
  std::vector<std::string> args{"handshake", std::string(handshake), "restrict", "estimate",
                                "0",         std::to_string(baud)};
  // The table keeps a command such as "rx -k" as one string, while the program needs separate
  // arguments; the file name must follow them.
  for (auto& word : platform::split_command_tail(p.receive)) args.push_back(std::move(word));
  if (p.receive_needs_name) args.emplace_back(file_name);
  return args;
}

bool plain_dos_file_name(std::string_view name) {
  // Only the first dot splits the name. In "A.B.C" the extension becomes "B.C", and its dot fails
  // the character test, as do colons and backslashes.
  size_t dot = name.find('.');
  std::string_view stem = name.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  // A leading "-" is refused because the transfer program could read the name as an option.
  if (stem.empty() || stem.size() > 8 || ext.size() > 3 || stem.front() == '-') return false;
  for (std::string_view part : {stem, ext})
    for (char c : part)
      if (!dos_name_char(static_cast<unsigned char>(c))) return false;
  return true;
}

}  // namespace maildoor::bundle
