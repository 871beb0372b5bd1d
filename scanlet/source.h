// Where the packet lister finds its files.
#pragma once

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace scanlet {

enum class ReadError { NotFound, Io };

class PacketSource {
 public:
  virtual ~PacketSource() = default;
  // Names of the files matching a DOS wildcard without regard to case, in byte order.
  virtual std::vector<std::string> find(std::string_view pattern) = 0;
  // The whole content of a file found by find(), valid until the next read.
  virtual std::expected<std::span<const std::byte>, ReadError> read(const std::string& name) = 0;
};

}  // namespace scanlet
