// Bytes from the local terminal through the key decoder. The first byte picks the options; after
// it, each byte 0xFF says that time passes, any other byte arrives as it is.
#include "platform/screen/keys.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  platform::KeyDecoder dec({.lf_is_enter = (data[0] & 1) != 0, .utf8 = (data[0] & 2) != 0});
  int64_t now = 0;
  for (size_t i = 1; i < size; ++i) {
    if (data[i] == 0xFF && i + 1 < size) {
      now += data[++i] * 4;
      dec.advance(now);
    } else {
      dec.feed(data[i], now);
    }
    while (dec.next()) {
    }
  }
  dec.finish();
  while (dec.next()) {
  }
  if (dec.pending()) __builtin_trap();  // finish gives everything that waits
  return 0;
}
