#include "maildoor/bbsdata/bbs_paths.h"

namespace maildoor::bbsdata {

std::string build_bbs_dir(std::string_view stored) {
  // The text ends at its first NUL, as DOS reads a path: a field cut short by a damaged file
  // must not hand the host a path that ends elsewhere than the checks here saw.
  std::string dir(stored.substr(0, stored.find('\0')));
  if (dir.empty() || dir.back() != '\\') dir.push_back('\\');
  return dir;
}

std::string dos_join(std::string_view dir, std::string_view name) {
  std::string out(dir);
  if (!out.empty() && out.back() != '\\' && out.back() != '/' && out.back() != ':')
    out.push_back('\\');
  out.append(name);
  return out;
}

std::optional<std::string> find_first(const platform::DosPaths& paths,
                                      std::initializer_list<std::string> places) {
  for (const auto& place : places) {
    if (auto host = paths.find(place)) return host;
  }
  return std::nullopt;
}

std::string bytes_to_text(std::span<const std::byte> b) {
  std::string out(b.size(), '\0');
  for (size_t i = 0; i < b.size(); ++i)
    out[i] = static_cast<char>(std::to_integer<unsigned char>(b[i]));
  return out;
}

std::string ascii_upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

}  // namespace maildoor::bbsdata
