// A packet file read through one window of fixed size, so that a packet of any length is
// listed in the same memory.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "scanlet/source.h"

namespace scanlet {

// The size of the window, and so the most the lister asks of a stream at once.
inline constexpr size_t kPacketWindow = 65536;

class PacketReader {
 public:
  PacketReader() : window_(kPacketWindow) {}

  // Starts on the front of a packet; the stream must outlive the reading of it.
  void start(PacketStream& stream);
  // The next `n` bytes (at most kPacketWindow), or fewer when the file ends first.
  std::span<const std::byte> peek(size_t n);
  // The next bytes already read, reading more when none are: empty only at the end of the
  // file or after a failed read.
  std::span<const std::byte> some();
  void skip(size_t n) { begin_ += n; }
  // True once a read has failed: the end that some() and peek() then show is no end of file.
  bool failed() const { return failed_; }

 private:
  // Moves what is left to the front and reads after it; false when nothing more came.
  bool fill();

  PacketStream* stream_ = nullptr;
  std::vector<std::byte> window_;
  size_t begin_ = 0;
  size_t end_ = 0;
  bool at_end_ = false;
  bool failed_ = false;
};

}  // namespace scanlet
