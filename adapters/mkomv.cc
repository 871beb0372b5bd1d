#include "adapters/mkomv.h"

#include <sys/stat.h>

#include <algorithm>

namespace adapters {

std::string mailbag_report(std::string_view dos_dir, const DriveMap& drives,
                           const std::string& cwd) {
  std::string dir_text(dos_dir);
  auto host = translate_path(dos_dir, drives, cwd);
  auto dir = host ? find_existing(*host) : std::nullopt;
  if (!dir) return "mkomv: no upload directory " + dir_text + "\n";

  std::vector<std::string> names;
  for (std::string_view pattern : {"*.?XR", "*.REP"})
    for (const Found& f : expand_pattern(*dir + "/" + std::string(pattern), {}, cwd))
      names.push_back(f.name);
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  if (names.empty()) return "mkomv: no reply mailbags in " + dir_text + "\n";

  std::string out;
  for (const std::string& n : names) {
    struct stat st {};
    long long size = stat((*dir + "/" + n).c_str(), &st) == 0 ? st.st_size : 0;
    out +=
        "mkomv: reply mailbag " + n + " (" + std::to_string(size) + " bytes) in " + dir_text + "\n";
  }
  return out;
}

}  // namespace adapters
