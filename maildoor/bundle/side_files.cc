/*
 * Writes the three small files that go with a bundle: the area list, the caller's record and the
 * access table. Their contents are built in memory from the area table and the call's data, then
 * written one after another, and the first that fails stops the work and is named to the caller.
 * The message index is closed last, once all three are written.
 */
#include "maildoor/bundle/side_files.h"

#include <utility>

#include "formats/bytes.h"
#include "maildoor/core/cformat.h"
#include "platform/files/dos_file.h"

namespace maildoor::bundle {

namespace {

constexpr uint8_t kNetMailBit = 0x01;
constexpr uint8_t kSysOpNetMailBit = 0x10;

// Bytes from 0x80 up count as negative: 'A' followed by 0xE9 gives 65 - 23 = 42. The sum wraps at
// 16 bits.
uint16_t signed_sum(std::string_view s) {
  uint16_t sum = 0;
  for (char c : s) sum = static_cast<uint16_t>(sum + static_cast<int8_t>(c));
  return sum;
}

// A number beyond the address list gives an empty address instead of reading past its end.
Address address_of(const SideFileCall& call, uint8_t aka) {
  if (aka < call.addresses.size()) return call.addresses[aka];
  return {};
}

}  // namespace

// Changes the caller's own areas, and only the letters a to z; other bytes are left as they are.
void capitalise_tags(std::span<SideArea> areas) {
  for (SideArea& a : areas)
    for (char& c : a.tag)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

std::string areas_text(std::span<const SideArea> areas) {
  std::string out;
  for (size_t n = 0; n < kSideAreaCount; ++n) {
    // An area without a tag, or whose tag starts with a blank, still gets an empty entry, because
    // an area is known only by its place in the list.
    if (n < areas.size() && !areas[n].tag.empty() && areas[n].tag[0] != ' ')
      out += cformat("%s|%s|", areas[n].name.c_str(), areas[n].tag.c_str());
    else
      out += "||";
  }
  return out;
}

uint16_t origin_check(std::string_view origin_file) {
  std::string text = platform::from_text_mode(origin_file);
  std::string_view line(text);
  size_t end = line.find('\n');
  // The line end belongs to the sum: "A" and a newline give 65 + 10 = 75 before the mask. The
  // length limit comes afterwards, so a line that is too long loses its newline.
  line = line.substr(0, end == std::string_view::npos ? line.size() : end + 1);
  line = line.substr(0, kOriginLineMax);
  // The line is summed as the C string it was read into.
  line = line.substr(0, line.find('\0'));
  return static_cast<uint16_t>(signed_sum(line) | kCheckMask);
}

std::string user_name_field(std::string_view caller_name) {
  std::string field(kUserNameSize, ' ');
  std::string_view name = caller_name.substr(0, caller_name.find('\0'));
  name = name.substr(0, kUserNameSize);
  field.replace(0, name.size(), name);
  return field;
}

// Expects the filled name field, as its blanks are summed too: each adds 32.
uint16_t identity_check(std::string_view name_field, const SideFileCall& call) {
  uint16_t sum = static_cast<uint16_t>(call.point_net + call.bbs_zone + call.bbs_net +
                                       call.bbs_node + call.point);
  sum = static_cast<uint16_t>(sum + signed_sum(name_field));
  return static_cast<uint16_t>(sum | kCheckMask);
}

std::array<std::byte, kUserFileSize> user_file(const SideFileCall& call, uint16_t origin) {
  std::array<std::byte, kUserFileSize> b{};
  // The same filled field is stored and summed, so the check agrees with the name in the file.
  std::string name = user_name_field(call.caller_name);
  for (size_t i = 0; i < kUserNameSize; ++i) formats::put_u8(b, i, static_cast<uint8_t>(name[i]));
  formats::put_u16(b, 25, origin);
  std::string_view type = flavour_row(call.flavour).bbs_type;
  for (size_t i = 0; i < 4; ++i) formats::put_u8(b, 27 + i, static_cast<uint8_t>(type[i]));
  formats::put_u16(b, 31, identity_check(name, call));
  formats::put_u16(b, 33, static_cast<uint16_t>(call.point_net));
  formats::put_u16(b, 35, call.bbs_zone);
  formats::put_u16(b, 37, call.bbs_net);
  formats::put_u16(b, 39, call.bbs_node);
  formats::put_u16(b, 41, static_cast<uint16_t>(call.point));
  return b;
}

uint8_t access_byte(int n, const SideArea& area, const SideFileCall& call) {
  uint8_t b = 0;
  // On the netmail area a SysOp gets 0x01 + 0x10 = 0x11, to which the kind may add its own bits.
  if (n == call.netmail) {
    b = kNetMailBit;
    if (call.caller_is_sysop) b = static_cast<uint8_t>(b + kSysOpNetMailBit);
  }
  switch (area.kind) {
    case 0:
      b = static_cast<uint8_t>(b + 0x03);
      break;
    case 1:
      b = static_cast<uint8_t>(b + 0x01);
      break;
    case 2:
      b = static_cast<uint8_t>(b + 0x02);
      break;
    default:
      break;
  }
  if (area.kind == 3 && !call.caller_is_sysop) return 0;
  // Kinds 0 to 2 are not held to the level or the selection; from kind 3 on, failing either one
  // clears the whole byte, netmail bits included.
  if (area.kind >= 3 && (area.read_level > call.security_level || !area.default_selection))
    return 0;
  return b;
}

std::array<std::byte, kAccessFileSize> access_file(std::span<const SideArea> areas,
                                                   const SideFileCall& call) {
  std::array<std::byte, kAccessFileSize> b{};
  formats::put_u8(b, 0, 3);
  for (size_t n = 1; n < kSideAreaCount; ++n) {
    SideArea none;
    // Areas missing from the table are treated as empty ones, so the file keeps its full size.
    const SideArea& a = n < areas.size() ? areas[n] : none;
    size_t off = n * kAccessRecordSize;
    formats::put_u8(b, off, access_byte(static_cast<int>(n), a, call));
    // In other cases the address bytes of the record stay zero.
    if (call.ra_system && a.default_selection && a.aka != 0) {
      Address addr = address_of(call, a.aka);
      formats::put_u16(b, off + 1, addr.zone);
      formats::put_u16(b, off + 3, addr.net);
      formats::put_u16(b, off + 5, addr.node);
    }
  }
  return b;
}

void show_pack_total(const PacketWriter& writer, const SendText& send_text) {
  send_text("\r\n");
  send_text("\n");
  send_text(cformat("Total is %u messages (%d To You).\r\n", writer.packed_count(),
                    static_cast<int>(writer.to_you_count())));
}

std::expected<void, BundleFile> write_side_files(std::span<SideArea> areas,
                                                 const SideFileCall& call, PacketWriter& writer,
                                                 BundleFiles& files, const SendText& send_text) {
  show_pack_total(writer, send_text);

  // Must come before the area list is built, or the list would carry the tags as typed.
  capitalise_tags(areas);
  auto origin_bytes = files.read(kOriginFile);
  // An origin file that cannot be read gives a plain 0, without the check mask.
  uint16_t origin = origin_bytes ? origin_check(*origin_bytes) : 0;
  const std::pair<BundleFile, std::string> contents[] = {
      {BundleFile::areas, platform::to_text_mode(areas_text(areas))},
      {BundleFile::user, bytes_text(user_file(call, origin))},
      {BundleFile::access, bytes_text(access_file(areas, call))},
  };
  for (const auto& [kind, bytes] : contents) {
    // Files written before a failure are left in place, and the index is then not closed here.
    auto sink = create_bundle_file(files, kind, call.node_char);
    if (!sink) return std::unexpected(kind);
    (*sink)->write(bytes);
    (*sink)->close();
    // A side file cut short by a full disk would make the reader reject the whole bundle.
    if ((*sink)->failed()) return std::unexpected(kind);
  }

  writer.close_index();
  return {};
}

}  // namespace maildoor::bundle
