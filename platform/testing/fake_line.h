// An in-memory caller for tests: scripted incoming bytes, a record of what was sent.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "platform/line/line.h"

namespace platform {

class FakeLine final : public Line {
 public:
  // The caller types these bytes; they wait until received.
  void arrive(std::string_view bytes);
  // Sets the carrier; a lost carrier also makes take() fail.
  void set_carrier(bool present) { carrier_ = present; }
  // The carrier drops during the n-th send() from now: that byte is queued, send() answers false.
  void drop_carrier_after_sends(int n) { sends_until_drop_ = n; }
  // Makes take() fail (a line that cannot be opened) while the carrier stays as set.
  void set_take_fails(bool fails) { take_fails_ = fails; }

  // Everything flushed to the caller so far, and what is still queued.
  const std::string& sent() const { return sent_; }
  const std::string& queued() const { return queued_; }
  bool taken() const { return taken_; }
  // Incoming bytes not yet received.
  size_t waiting() const { return incoming_.size(); }

  int takes = 0;
  int releases = 0;
  int flushes = 0;
  int input_purges = 0;
  int output_purges = 0;
  int hang_ups = 0;

  bool take() override;
  void release() override;
  bool carrier() override { return carrier_; }
  bool send(std::byte c) override;
  void flush() override;
  std::optional<std::byte> peek() override;
  std::byte receive() override;
  void purge_output() override;
  void purge_input() override;
  void hang_up() override;
  std::string kind() const override { return "fake"; }
  int child_fd() const override { return -1; }

 private:
  std::deque<std::byte> incoming_;
  std::string sent_;
  std::string queued_;
  bool carrier_ = true;
  bool take_fails_ = false;
  bool taken_ = false;
  int sends_until_drop_ = -1;
};

}  // namespace platform
