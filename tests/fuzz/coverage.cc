// Edge coverage for libFuzzer from g++'s -fsanitize-coverage=trace-pc: each call site of the
// callback is hashed into a table of 8-bit counters that libFuzzer is told about at start-up.
// (g++ has no inline counters, and libFuzzer no longer takes trace-pc itself; its own
// __sanitizer_cov_trace_pc is made weak in the copy of the library we link.) The comparison
// hooks of -fsanitize-coverage=trace-cmp go to libFuzzer unchanged.
#include <cstddef>
#include <cstdint>

extern "C" void __sanitizer_cov_8bit_counters_init(uint8_t* start, uint8_t* stop);
extern "C" void __sanitizer_cov_pcs_init(const uintptr_t* start, const uintptr_t* stop);

namespace {

constexpr unsigned kBits = 16;
constexpr size_t kCounters = size_t{1} << kBits;
alignas(64) uint8_t counters[kCounters];
// libFuzzer's table of (pc, flags) pairs, one per counter; the "pc" is the counter's slot.
uintptr_t pcs[2 * kCounters];

struct Register {
  Register() {
    for (size_t i = 0; i < kCounters; ++i) pcs[2 * i] = i + 1;
    __sanitizer_cov_8bit_counters_init(counters, counters + kCounters);
    __sanitizer_cov_pcs_init(pcs, pcs + 2 * kCounters);
  }
};
Register register_counters __attribute__((init_priority(101)));

}  // namespace

extern "C" __attribute__((no_sanitize("address", "undefined"))) void __sanitizer_cov_trace_pc() {
  auto pc = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
  counters[(pc * 0x9E3779B97F4A7C15ull) >> (64 - kBits)]++;
}
