/*
 * Finds a directory's files by DOS wildcard and reads one whole file at a time into a shared
 * buffer. The span a read returns points into that buffer, so the next read overwrites it or moves
 * it.
 */
#include "scanlet/directory.h"

#include "platform/dosfiles.h"

namespace scanlet {

std::vector<std::string> DiskPackets::find(std::string_view pattern) {
  std::vector<std::string> names;
  for (const platform::DirEntry& e : platform::dos_search(dir_, pattern)) names.push_back(e.name);
  return names;
}

std::expected<std::span<const std::byte>, ReadError> DiskPackets::read(const std::string& name) {
  auto error = [](platform::FileError e) {
    return std::unexpected(e == platform::FileError::NotFound ? ReadError::NotFound
                                                              : ReadError::Io);
  };
  auto file = platform::File::open_read(dir_ + "/" + name);
  if (!file) return error(file.error());
  auto size = file->size();
  if (!size) return error(size.error());
  if (buffer_.size() < *size) buffer_.resize(*size);
  auto n = file->read_at(0, std::span(buffer_).first(*size));
  if (!n) return error(n.error());
  // Cut to *n, the count read_at gave, so bytes left by a longer earlier file stay out of view.
  return std::span<const std::byte>(buffer_).first(*n);
}

}  // namespace scanlet
