// Where the packet lister finds its files.
#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace scanlet {

enum class ReadError { NotFound, Io };

// An open packet file, read from the front to the end.
class PacketStream {
 public:
  virtual ~PacketStream() = default;
  // Reads the next bytes into `buf`; how many came, 0 at the end of the file.
  virtual std::expected<size_t, ReadError> read(std::span<std::byte> buf) = 0;
};

class PacketSource {
 public:
  virtual ~PacketSource() = default;
  // Names of the files matching a DOS wildcard without regard to case, in byte order.
  virtual std::vector<std::string> find(std::string_view pattern) = 0;
  // Opens a file found by find(); a file that cannot be read at all fails here.
  virtual std::expected<std::unique_ptr<PacketStream>, ReadError> open(const std::string& name) = 0;
};

// The bytes of a packet held in memory, as a stream.
class MemoryPacket final : public PacketStream {
 public:
  explicit MemoryPacket(std::span<const std::byte> data) : data_(data) {}
  std::expected<size_t, ReadError> read(std::span<std::byte> buf) override;

 private:
  std::span<const std::byte> data_;
};

}  // namespace scanlet
