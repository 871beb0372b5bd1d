#include "scanlet/directory.h"

#include "platform/dosfiles.h"

namespace scanlet {

std::vector<std::string> DiskPackets::find(std::string_view pattern) {
  std::vector<std::string> names;
  for (const platform::DirEntry& e : platform::dos_search(dir_, pattern)) names.push_back(e.name);
  return names;
}

std::expected<std::vector<std::byte>, ReadError> DiskPackets::read(const std::string& name) {
  auto data = platform::read_file(dir_ + "/" + name);
  if (!data)
    return std::unexpected(data.error() == platform::FileError::NotFound ? ReadError::NotFound
                                                                         : ReadError::Io);
  return std::move(*data);
}

}  // namespace scanlet
