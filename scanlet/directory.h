// Packet files of a host directory, found by DOS wildcard.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "scanlet/source.h"

namespace scanlet {

// The files of one directory on disk, found as DOS finds them (platform::dos_search).
class DiskPackets : public PacketSource {
 public:
  explicit DiskPackets(std::string dir) : dir_(std::move(dir)) {}
  std::vector<std::string> find(std::string_view pattern) override;
  std::expected<std::unique_ptr<PacketStream>, ReadError> open(const std::string& name) override;

 private:
  std::string dir_;
};

}  // namespace scanlet
