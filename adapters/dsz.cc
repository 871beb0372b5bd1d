#include "adapters/dsz.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "adapters/adapter_util.h"

namespace adapters {
namespace {

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c));
  });
}

std::string lower_word(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// A name given relative to the current directory goes to lrzsz relative, as given: its
// restricted mode judges the path as written, and keeps it to the current directory.
std::string as_given(std::string_view dos_name, const std::string& host, const std::string& cwd) {
  bool relative = !dos_name.empty() && dos_name.front() != '\\' && dos_name.front() != '/' &&
                  !(dos_name.size() >= 2 && dos_name[1] == ':');
  std::string prefix = cwd.ends_with('/') ? cwd : cwd + "/";
  if (relative && host.starts_with(prefix) && host.size() > prefix.size())
    return host.substr(prefix.size());
  return host;
}

}  // namespace

std::optional<Transfer> plan_transfer(const std::vector<std::string>& args,
                                      const platform::DosPaths& paths) {
  size_t i = 0;
  auto next_is = [&](std::string_view word) {
    if (i < args.size() && same_word(args[i], word)) {
      ++i;
      return true;
    }
    return false;
  };
  // CON (the local screen shows the transfer) and handshake, estimate and the speed, which
  // set up a modem line, mean nothing to lrzsz on a line it is handed.
  next_is("con");
  if (!next_is("handshake")) return std::nullopt;
  if (!next_is("on") && !next_is("both")) return std::nullopt;
  bool restrict = next_is("restrict");
  if (!next_is("estimate")) return std::nullopt;
  if (args.size() < i + 2 || !all_digits(args[i]) || !all_digits(args[i + 1])) return std::nullopt;
  i += 2;
  if (i >= args.size()) return std::nullopt;

  Transfer t;
  t.program = lower_word(args[i++]);
  bool send = t.program == "sz" || t.program == "sx" || t.program == "sb";
  bool receive = t.program == "rz" || t.program == "rx" || t.program == "rb";
  if (!send && !receive) return std::nullopt;
  // "-k" asks a sender for 1K blocks; lrzsz's receivers take them unasked, and take no
  // Ymodem-G, so "rb -g" receives plain Ymodem, which a G sender falls back to.
  bool one_k = false;
  if ((t.program == "sx" || t.program == "sb" || t.program == "rx") && next_is("-k")) one_k = true;
  if (t.program == "rb") next_is("-g");

  std::vector<std::string> files(args.begin() + static_cast<long>(i), args.end());
  for (const std::string& f : files)
    if (f.empty() || f.front() == '-') return std::nullopt;
  size_t wanted_min = (send || t.program == "rx") ? 1 : 0;
  size_t wanted_max = t.program == "rz" ? 0 : 1;
  if (files.size() < wanted_min || files.size() > wanted_max) return std::nullopt;

  if (restrict) t.args.push_back("--restricted");
  if (send) {
    if (one_k) t.args.push_back("--1k");
    auto host = paths.translate(files[0]);
    if (!host) return std::nullopt;
    auto existing = paths.find(files[0]);
    t.args.push_back("--");
    t.args.push_back(as_given(files[0], existing ? *existing : *host, paths.cwd()));
  } else {
    // Names are kept as the sender spells them, as on DOS.
    t.args.push_back("--keep-uppercase");
    // A Ymodem batch brings its own names; the typed one is not needed.
    if (t.program == "rx") {
      t.args.push_back("--");
      t.args.push_back(files[0]);
    }
  }
  return t;
}

}  // namespace adapters
