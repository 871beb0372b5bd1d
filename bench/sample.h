// A sample system on disk for the benchmark, with the files a call changes kept aside so that
// every run starts from the same state.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "bench/figures.h"
#include "bench/measure.h"
#include "tools/sample_system.h"

namespace bench {

std::string read_all(const std::string& path);
void write_all(const std::string& path, const std::string& data);

struct Sample {
  sample::System system;
  sample::Layout layout;
  std::map<std::string, std::string> saved;

  // Puts back the files a call changes, empties OUT and drops the log, and writes them back to
  // disk (their file system only), so that no run pays for the writeback of another's restore.
  void restore() const;
  // The door's call with the keys in `keys_file` on its keyboard.
  Child door(const Settings& s, const std::string& keys_file) const;
};

std::optional<Sample> make_sample(const Settings& s, const std::string& name,
                                  const sample::Options& o, std::string& reason);

// A file of keys for the door's keyboard.
std::string keys_file(const Settings& s, const std::string& name, const std::string& keys);

// The SysOp's local call that leaves the mailbag unpacked in C:\OUT\: Enter after the list of
// mail to him, Y to the default groups, N to moving the last-read pointer.
inline constexpr const char* kSysopKeys = "\nYN";

}  // namespace bench
