#include "scanlet/directory.h"

#include "platform/files/dos_file.h"
#include "platform/files/dos_paths.h"

namespace scanlet {

namespace {

ReadError read_error(platform::FileError e) {
  return e == platform::FileError::NotFound ? ReadError::NotFound : ReadError::Io;
}

// A file read front to back from where the last read ended.
class DiskPacket final : public PacketStream {
 public:
  explicit DiskPacket(platform::File file) : file_(std::move(file)) {}
  std::expected<size_t, ReadError> read(std::span<std::byte> buf) override {
    auto n = file_.read_at(offset_, buf);
    if (!n) return std::unexpected(read_error(n.error()));
    offset_ += *n;
    return *n;
  }

 private:
  platform::File file_;
  uint64_t offset_ = 0;
};

}  // namespace

std::vector<std::string> DiskPackets::find(std::string_view pattern) {
  std::vector<std::string> names;
  for (const platform::DirEntry& e : platform::dos_search(dir_, pattern)) names.push_back(e.name);
  return names;
}

std::expected<std::unique_ptr<PacketStream>, ReadError> DiskPackets::open(const std::string& name) {
  auto file = platform::File::open_read(dir_ + "/" + name);
  if (!file) return std::unexpected(read_error(file.error()));
  // A name that opens but cannot be read (a directory) is refused here, as DOS refuses to
  // open it.
  std::byte probe[1];
  if (auto n = file->read_at(0, probe); !n) return std::unexpected(read_error(n.error()));
  return std::make_unique<DiskPacket>(std::move(*file));
}

}  // namespace scanlet
