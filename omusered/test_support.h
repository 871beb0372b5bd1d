// Temporary BBS directories and fixture files for the editor's tests.
#pragma once

#include <stdlib.h>

#include <array>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/door_user.h"
#include "platform/testing/temp_dir.h"

namespace omusered::testing {

using platform::testing::TempDir;

inline void write_bytes(const std::string& path, std::span<const std::byte> data) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

inline void write_text(const std::string& path, std::string_view text) {
  write_bytes(path, std::as_bytes(std::span<const char>(text.data(), text.size())));
}

// A user record with the given name, point and selected areas (the saved-defaults marker set).
inline formats::DoorUserRecord user(std::string_view name, int16_t point,
                                    std::initializer_list<int> areas = {}) {
  formats::DoorUserRecord r = formats::new_door_user(name);
  r.point = point;
  if (areas.size() > 0) formats::set_defaults_marker(r);
  for (int a : areas) formats::set_default_area(r, a, true);
  return r;
}

// DVN_CONF.SYS: the all-zero record, the users in the order given, the all-0xFF record.
inline std::vector<std::byte> user_file(const std::vector<formats::DoorUserRecord>& users) {
  std::vector<std::byte> out;
  auto add = [&](const std::array<std::byte, formats::kDoorUserSize>& r) {
    out.insert(out.end(), r.begin(), r.end());
  };
  add(formats::door_user_sentinel(std::byte{0x00}));
  for (const auto& u : users) add(formats::encode(u));
  add(formats::door_user_sentinel(std::byte{0xFF}));
  return out;
}

}  // namespace omusered::testing
