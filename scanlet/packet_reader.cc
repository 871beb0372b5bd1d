/*
 * Feeds packet bytes to the lister through one window that is refilled in place. Unread bytes lie
 * between begin_ and end_; peek() and some() call fill() for more and return views into the
 * window, so a later call that refills may move the bytes under an earlier view. Each new packet
 * needs start() first.
 */
#include "scanlet/packet_reader.h"

#include <algorithm>
#include <cstring>

namespace scanlet {

std::expected<size_t, ReadError> MemoryPacket::read(std::span<std::byte> buf) {
  const size_t n = std::min(buf.size(), data_.size());
  if (n > 0) std::memcpy(buf.data(), data_.data(), n);
  data_ = data_.subspan(n);
  return n;
}

void PacketReader::start(PacketStream& stream) {
  stream_ = &stream;
  begin_ = end_ = 0;
  at_end_ = failed_ = false;
}

bool PacketReader::fill() {
  if (at_end_ || stream_ == nullptr) return false;
  if (begin_ > 0) {
    std::memmove(window_.data(), window_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  // A full window must not reach read(): its 0 for an empty buffer would pass for the end of the
  // file.
  if (end_ == window_.size()) return false;
  auto n = stream_->read(std::span(window_).subspan(end_));
  if (!n || *n == 0) {
    at_end_ = true;
    failed_ = !n;
    return false;
  }
  end_ += *n;
  return true;
}

std::span<const std::byte> PacketReader::peek(size_t n) {
  n = std::min(n, window_.size());
  // A read may bring fewer bytes than asked, hence the loop.
  while (end_ - begin_ < n && fill()) {
  }
  return std::span<const std::byte>(window_).subspan(begin_, std::min(n, end_ - begin_));
}

std::span<const std::byte> PacketReader::some() {
  if (begin_ == end_) fill();
  return std::span<const std::byte>(window_).subspan(begin_, end_ - begin_);
}

}  // namespace scanlet
