/*
 * Both functions walk kDropFiles in table order, one to fetch the first file that can be read, the
 * other to explain each failure.
 */
#include "maildoor/bbsdata/drop_files.h"

#include "platform/files/dos_file.h"

namespace maildoor::bbsdata {

std::optional<FoundDropFile> read_drop_file(const platform::DosPaths& paths) {
  for (const DropFileKind& kind : kDropFiles) {
    auto host = paths.find(kind.name);
    if (!host) continue;
    auto bytes = platform::read_file(*host);
    if (!bytes) continue;
    return FoundDropFile{&kind, std::move(*host), std::move(*bytes)};
  }
  return std::nullopt;
}

std::string explain_missing_drop_file(const platform::DosPaths& paths) {
  std::string why;
  for (const DropFileKind& kind : kDropFiles) {
    std::string one = paths.explain(kind.name);
    // An empty explanation still has to name the file, so the reason is supplied here.
    if (one.empty()) one = std::string(kind.name) + ": cannot be read";
    if (!why.empty()) why += "; ";
    why += one;
  }
  return why;
}

}  // namespace maildoor::bbsdata
