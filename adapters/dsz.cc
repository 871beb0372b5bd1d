#include "adapters/dsz.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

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

// Renames `from` to `to` unless `to` exists (errno EEXIST then); where the file system cannot
// rename that way, a hard link does the same.
bool move_without_replacing(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  ::unlink(from.c_str());
  return true;
}

// The characters a DOS file name may hold besides letters and digits.
constexpr std::string_view kDosNameSpecials = "!#$%&'()-@^_`{}~";

bool dos_name_char(char c) {
  const auto b = static_cast<unsigned char>(c);
  return (b < 0x80 && std::isalnum(b)) || kDosNameSpecials.find(c) != std::string_view::npos;
}

bool dos_name_part(std::string_view part, size_t most) {
  return part.size() <= most && std::all_of(part.begin(), part.end(), dos_name_char);
}

// The names of the door's own files, which an upload must never take: in the node directory they
// are the door's lock, its user file and its work files.
constexpr std::string_view kDoorFiles[] = {"MAILDOOR.LCK", "DVN_CONF.SYS", "DVN_CONF.NEW",
                                           "DVNSETUP.CFG", "FLSEARCH.DVN"};
constexpr std::string_view kWorkFileExtension = "OMV";

}  // namespace

std::string upload_name(std::string_view sent) {
  // An extension of a DOS name that no work file has.
  auto stored_ext = [](std::string_view ext) {
    return dos_name_part(ext, 3) && !same_word(ext, kWorkFileExtension);
  };
  const size_t dot = sent.find('.');
  const std::string_view stem = sent.substr(0, dot);
  const bool dos_name = !stem.empty() && dos_name_part(stem, 8) &&
                        (dot == std::string_view::npos ||
                         (dot + 1 < sent.size() && stored_ext(sent.substr(dot + 1))));
  const bool door_file = std::any_of(std::begin(kDoorFiles), std::end(kDoorFiles),
                                     [&](std::string_view f) { return same_word(f, sent); });
  if (dos_name && !door_file) return std::string(sent);
  const size_t last = sent.rfind('.');
  const std::string_view ext = last == std::string_view::npos ? "" : sent.substr(last + 1);
  return !ext.empty() && stored_ext(ext) ? "UPLOAD." + std::string(ext) : "UPLOAD";
}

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
  t.receive = t.program == "rz" || t.program == "rx" || t.program == "rb";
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

std::optional<std::string> free_name(std::string_view name, const std::vector<std::string>& taken) {
  auto is_taken = [&](std::string_view n) {
    for (const std::string& t : taken)
      if (same_word(t, n)) return true;
    return false;
  };
  if (!is_taken(name)) return std::string(name);
  size_t dot = name.rfind('.');
  std::string_view stem = dot == std::string_view::npos ? name : name.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot);
  for (int n = 1; n < 100000; ++n) {
    std::string suffix = "~" + std::to_string(n);
    // A DOS name keeps to eight characters; a longer host name only gets the suffix.
    size_t keep = stem.size();
    if (stem.size() <= 8) keep = std::min(stem.size(), 8 > suffix.size() ? 8 - suffix.size() : 1);
    std::string candidate = std::string(stem.substr(0, keep)) + suffix + std::string(ext);
    if (!is_taken(candidate)) return candidate;
  }
  return std::nullopt;
}

Stored store_received(const std::string& from, const std::string& to) {
  namespace fs = std::filesystem;
  Stored out;
  std::error_code ec;
  std::vector<fs::path> files;
  for (auto it = fs::recursive_directory_iterator(from, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    if (it->is_regular_file(ec)) files.push_back(it->path());
  }
  if (ec) out.error = "cannot read " + from + ": " + ec.message();
  for (const fs::path& file : files) {
    const std::string name = upload_name(file.filename().string());
    bool stored = false;
    // Another receive may store the same name at the same moment: renameat2 never replaces, so
    // a clash only means looking again.
    for (int attempt = 0; attempt < 100 && !stored; ++attempt) {
      std::vector<std::string> taken;
      for (const auto& e : fs::directory_iterator(to, ec)) taken.push_back(e.path().filename());
      auto free = free_name(name, taken);
      if (!free) break;
      std::string target = to + "/" + *free;
      if (move_without_replacing(file.string(), target)) {
        out.names.push_back(*free);
        stored = true;
      } else if (errno != EEXIST) {
        break;
      }
    }
    if (!stored)
      out.error = "cannot store " + shown_name(file.filename().string()) + " in " + to + ": " +
                  std::strerror(errno);
  }
  // Anything not stored stays where the SysOp can find it.
  if (out.error.empty()) fs::remove_all(from, ec);
  return out;
}

int receive(const Transfer& t, platform::Programs& programs, std::FILE* err) {
  std::error_code ec;
  std::string here = std::filesystem::current_path(ec).string();
  // The receiver writes only into a directory of its own, so it never finds a name taken (and
  // skips the file) nor overwrites one; what came is moved in beside the rest afterwards.
  std::string tmpl = here + "/DSZ-RECEIVE.XXXXXX";
  if (ec || ::mkdtemp(tmpl.data()) == nullptr) {
    std::fprintf(err, "DSZ: cannot make a receive directory in %s\n", here.c_str());
    return 1;
  }
  auto rc = programs.run(t.program, t.args, {0, 1}, tmpl);
  if (!rc) {
    std::filesystem::remove_all(tmpl, ec);
    std::fprintf(err, "DSZ: cannot start %s\n", t.program.c_str());
    return 1;
  }
  if (*rc != 0) {
    // A broken transfer is tried again by the caller; its pieces are no mailbag.
    std::filesystem::remove_all(tmpl, ec);
    return *rc;
  }
  Stored stored = store_received(tmpl, here);
  if (!stored.error.empty()) {
    std::fprintf(err, "DSZ: %s\n", stored.error.c_str());
    return 1;
  }
  if (stored.names.empty()) {
    std::fprintf(err, "DSZ: no file was received\n");
    return 1;
  }
  for (const std::string& name : stored.names)
    std::fprintf(err, "DSZ: received %s\n", name.c_str());
  return 0;
}

}  // namespace adapters
