// FidoNet type 2 packets made up for the lister's benchmark.
#pragma once

#include <cstdint>
#include <string>

namespace bench {

// Writes packets of about 500 kB each into `dir` until they hold `total_bytes`; returns how many
// bytes were written, 0 on a failure.
uint64_t write_packets(const std::string& dir, uint64_t total_bytes, uint32_t seed);

}  // namespace bench
