// A FidoNet packet through the lister, on an in-memory terminal. The first byte says how many of
// the next bytes are keys the viewer presses; the rest is the packet.
#include "scanlet/fake_terminal.h"
#include "scanlet/listing.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  size_t keys = std::min<size_t>(data[0] % 8, size - 1);
  scanlet::FakeTerminal term;
  term.keys.assign(data + 1, data + 1 + keys);
  (void)scanlet::list_packet(term, fuzz::bytes_of(data + 1 + keys, size - 1 - keys));
  return 0;
}
