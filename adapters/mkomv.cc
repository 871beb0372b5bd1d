/*
 * Resolves the DOS path, gathers the matches of two wildcard searches in one sorted map and writes
 * a line of text for each entry.
 */
#include "adapters/mkomv.h"

#include <map>

#include "adapters/adapter_util.h"

namespace adapters {

std::string mailbag_report(std::string_view dos_dir, const platform::DosPaths& paths) {
  std::string dir_text(dos_dir);
  auto dir = paths.find(dos_dir);
  // A directory that isn't found gives a report line like any other result, so mkomv still exits
  // 0.
  if (!dir) return "mkomv: no upload directory " + dir_text + "\n";

  std::map<std::string, uint64_t> bags;  // by name, in byte order, each once
  for (std::string_view pattern : {"*.?XR", "*.REP"})
    for (const platform::DirEntry& e : platform::dos_search(*dir, pattern)) bags[e.name] = e.size;
  if (bags.empty()) return "mkomv: no reply mailbags in " + dir_text + "\n";

  std::string out;
  for (const auto& [name, size] : bags)
    out += "mkomv: reply mailbag " + shown_name(name) + " (" + std::to_string(size) +
           " bytes) in " + dir_text + "\n";
  return out;
}

}  // namespace adapters
