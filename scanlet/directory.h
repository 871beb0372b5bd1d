// Packet files of a host directory, found by DOS wildcard.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "scanlet/source.h"

namespace scanlet {

// True when `name` matches `pattern` ("*" any run, "?" one character) without regard to ASCII
// case.
bool wildcard_match(std::string_view pattern, std::string_view name);

// Names of the regular files of `dir` matching `pattern`, in byte order; none when `dir`
// cannot be read.
std::vector<std::string> find_files(const std::string& dir, std::string_view pattern);

// The files of one directory on disk.
class DiskPackets : public PacketSource {
 public:
  explicit DiskPackets(std::string dir) : dir_(std::move(dir)) {}
  std::vector<std::string> find(std::string_view pattern) override;
  std::expected<std::vector<std::byte>, ReadError> read(const std::string& name) override;

 private:
  std::string dir_;
};

}  // namespace scanlet
