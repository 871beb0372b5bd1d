/*
 * Turns the user file into a list of records with their byte offsets, and later finds one of those
 * users again. An offset is a hint, since records may move between two calls: reread_user tries
 * the remembered place first and falls back to a fresh read_user_list. File errors pass through,
 * while a short read counts as the end of the data.
 */
#include "omusered/user_file.h"

#include <array>

namespace omusered {

std::optional<std::string> find_user_file(const platform::DosPaths& paths,
                                          const BbsSystem& system) {
  return find_bbs_file(paths, "DVN_CONF.SYS", system);
}

std::expected<std::vector<UserEntry>, platform::FileError> read_user_list(const std::string& host) {
  // The list is only read; every change goes through the door's writer, with its lock.
  auto file = platform::File::open_read(host);
  if (!file) return std::unexpected(file.error());
  std::vector<UserEntry> users;
  std::array<std::byte, formats::kDoorUserSize> buf;
  // Starting one record in steps over the opening record, so user n, counted from 0, lies at (n +
  // 1) * kDoorUserSize.
  for (uint64_t offset = formats::kDoorUserSize;; offset += formats::kDoorUserSize) {
    auto got = file->read_at(offset, buf);
    if (!got) return std::unexpected(got.error());
    if (*got < buf.size()) break;
    auto rec = formats::decode_door_user(buf);
    if (!rec || rec->point == -1) break;
    users.push_back(UserEntry{offset, std::move(*rec)});
  }
  return users;
}

std::expected<std::optional<UserEntry>, platform::FileError> reread_user(const std::string& host,
                                                                         const UserEntry& entry) {
  {
    auto file = platform::File::open_read(host);
    if (!file) return std::unexpected(file.error());
    std::array<std::byte, formats::kDoorUserSize> buf;
    auto got = file->read_at(entry.offset, buf);
    if (!got) return std::unexpected(got.error());
    if (*got == buf.size()) {
      auto rec = formats::decode_door_user(buf);
      // A valid record may now belong to someone else, so the name has to match too.
      if (rec && rec->point != -1 && rec->name == entry.record.name)
        return UserEntry{entry.offset, std::move(*rec)};
    }
  }
  auto users = read_user_list(host);
  if (!users) return std::unexpected(users.error());
  // If a name occurs twice, the first in file order is returned.
  for (auto& u : *users)
    if (u.record.name == entry.record.name) return std::move(u);
  return std::nullopt;
}

}  // namespace omusered
