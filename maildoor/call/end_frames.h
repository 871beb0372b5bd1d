// The end frames of a Zmodem session that reach the door after its transfer program has ended.
// A receiver that missed the sender's closing "OO" sends its ZFIN header again (lrzsz: up to
// twice, ten seconds apart, and at once for each byte it reads instead), and a sender that
// missed the receiver's ZFIN does the same. Such a frame is no key: it is taken out of the
// caller's input whole, and after a download answered as the sender would.
//
// The frame, as a hex header: ZPAD ZPAD ('*', at least two), ZDLE (0x18), 'B', the type "08"
// (ZFIN), eight hex digits of position, four of CRC, CR and LF (either with the high bit set).
#pragma once

#include <cstdint>
#include <string>

namespace maildoor {

// Finds end frames in the bytes from the caller; what is not part of one comes out as it came.
class EndFrameFilter {
 public:
  struct Fed {
    std::string keys;    // bytes that turned out to be no frame, in their order
    bool frame = false;  // a whole frame ended with this byte and was taken out
  };
  Fed feed(uint8_t c);
  // True while the bytes held may still become a frame.
  bool holding() const { return !held_.empty(); }
  // No more bytes come for now: what is held was keys after all.
  std::string flush();

 private:
  std::string held_;
};

// The door's watch for them, armed once a transfer has run, for the rest of the call.
struct EndFrames {
  enum class After { none, download, upload };
  After after = After::none;
  EndFrameFilter filter;
  std::string keys;  // bytes the filter gave back, not yet taken as keys
};

}  // namespace maildoor
