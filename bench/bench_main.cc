// omv-bench: takes the kit's performance figures against plain tools doing the same work, in the
// same run, several times over (median, minimum, maximum), prints one line per figure and
// writes them as JSON. bench/run.sh builds the programs and runs it.
//
//   omv-bench [--bin DIR] [--work DIR] [--runs N] [--out FILE] [--only KEY,...]
//   omv-bench add-user ROOT NAME   (adds NAME to the door user file of the system under ROOT)
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

#include "bench/figures.h"
#include "maildoor/bbsdata/bbs_system.h"
#include "maildoor/bbsdata/door_user_file.h"
#include "platform/files/dos_file.h"
#include "platform/files/dos_paths.h"

namespace {

namespace fs = std::filesystem;

// A caller new to the door saved for the first time, as the door does it.
int add_user(const std::string& root, const std::string& name) {
  platform::DosPaths paths({{'C', root}}, root + "/NODE1");
  maildoor::bbsdata::BbsAccess call;
  call.paths = &paths;
  call.sharing = platform::sharing_available();
  call.caller_name = name;
  auto sys = maildoor::bbsdata::load_configuration(call);
  if (!sys) return 1;
  maildoor::bbsdata::DoorUserFile file(call, *sys);
  maildoor::SilentTalk out;
  auto user = file.look_up(name, out);
  // A name already in the file is a failure, so a second run on the same file returns 1. Whoever
  // repeats this command has to put the old file back in between.
  if (user.in_file()) return 1;
  return file.save(user, std::nullopt, out) ? 0 : 1;
}

std::string json_text(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Six significant digits are kept, so 1234.5678 is written as 1234.57.
std::string json_spread(const bench::Spread& s) {
  char buf[160];
  std::snprintf(buf, sizeof buf,
                "{\"median\": %.6g, \"q1\": %.6g, \"q3\": %.6g, \"min\": %.6g, \"max\": %.6g}",
                s.median, s.q1, s.q3, s.min, s.max);
  return buf;
}

std::string json(const std::vector<bench::Figure>& figures, int runs) {
  std::ostringstream o;
  o << "{\n  \"runs\": " << runs << ",\n  \"figures\": [";
  for (size_t i = 0; i < figures.size(); ++i) {
    const auto& f = figures[i];
    o << (i ? ",\n" : "\n") << "    {\"key\": " << json_text(f.key)
      << ", \"title\": " << json_text(f.title)
      << ", \"available\": " << (f.available ? "true" : "false");
    // An unavailable figure ends after its reason: a reader of the JSON must look at "available"
    // before expecting a value or a ratio.
    if (!f.available) {
      o << ", \"reason\": " << json_text(f.reason) << "}";
      continue;
    }
    o << ", \"unit\": " << json_text(f.unit) << ", \"value\": " << json_spread(f.value);
    // A median of 0 stands for "not measured", so the floor and the ratios are left out rather
    // than written as zeros.
    if (f.floor.median != 0) o << ", \"floor\": " << json_spread(f.floor);
    if (f.ratios.median != 0) o << ", \"ratios\": " << json_spread(f.ratios);
    char ratio[64];
    std::snprintf(ratio, sizeof ratio, "%.6g", f.ratio);
    o << ", \"ratio\": " << ratio << ", \"ratio_text\": " << json_text(f.ratio_text);
    if (f.has_goal)
      o << ", \"goal\": " << json_text(f.goal) << ", \"met\": " << (f.met ? "true" : "false");
    o << "}";
  }
  o << "\n  ]\n}\n";
  return o.str();
}

int usage() {
  std::fputs(
      "usage: omv-bench [--static] [--bin DIR] [--work DIR] [--runs N] [--out FILE] [--only "
      "KEY,...]\n"
      "  KEY: pack (the pack at four sizes, flatness, memory, instructions), line, parallel,\n"
      "  new_user, scanlet, startup\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // The new-user figures start this same program with add-user as the child they time, so this
  // form is recognised before the options are parsed.
  if (argc == 4 && std::string_view(argv[1]) == "add-user") return add_user(argv[2], argv[3]);
  bench::Settings s;
  // The resolved path of the running program serves to start it again as a child, and its
  // directory is where the other programs are looked for unless --bin names another.
  s.self = fs::canonical("/proc/self/exe").string();
  s.bin = fs::path(s.self).parent_path().string();
  std::string out_path;
  std::set<std::string> only;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    // This is the one option without a value, so it is handled before the next argument is taken
    // as one.
    if (a == "--static") {  // the programs were built with the C++ runtime linked in
      s.static_build = true;
      continue;
    }
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    if (!v) return usage();
    ++i;
    if (a == "--bin") {
      // Made absolute because some children run in a directory of their own, where a relative path
      // would lead elsewhere.
      s.bin = fs::absolute(v).string();
    } else if (a == "--work") {
      s.work = fs::absolute(v).string();
    } else if (a == "--out") {
      out_path = v;
    } else if (a == "--runs") {
      // atoi gives 0 for text that isn't a number, so the check below turns that away together
      // with 0 and negative counts.
      s.runs = std::atoi(v);
      if (s.runs < 1) return usage();
    } else if (a == "--only") {
      std::stringstream ss(v);
      // "pack,line" gives two keys. A key that no figure has isn't reported: it matches nothing,
      // and alone it leaves the list of figures empty.
      for (std::string k; std::getline(ss, k, ',');) only.insert(k);
    } else {
      return usage();
    }
  }
  bool own_work = false;
  if (s.work.empty()) {
    std::string tmpl = (fs::temp_directory_path() / "omv-bench.XXXXXX").string();
    // mkdtemp writes the name it chose over the X's in tmpl, which is why tmpl is a modifiable
    // string and is read only afterwards.
    if (!::mkdtemp(tmpl.data())) return 1;
    s.work = tmpl;
    own_work = true;
  }
  std::error_code ec;
  fs::create_directories(s.work, ec);

  auto wanted = [&](const char* k) { return only.empty() || only.contains(k); };
  std::vector<bench::Figure> figures;
  // Each figure is printed and flushed as soon as it is known, so a long run shows its progress
  // even through a pipe, and is kept for the JSON.
  auto report = [&](const bench::Figure& f) {
    figures.push_back(f);
    std::printf("%s\n", bench::describe(f).c_str());
    std::fflush(stdout);
  };
  if (wanted("pack"))
    for (const auto& f : bench::pack_figures(s)) report(f);
  if (wanted("line")) report(bench::line_figure(s));
  if (wanted("parallel")) report(bench::parallel_figure(s));
  if (wanted("new_user"))
    for (const auto& f : bench::new_user_figures(s)) report(f);
  if (wanted("scanlet")) report(bench::scanlet_figure(s));
  if (wanted("startup")) report(bench::startup_figure(s));

  if (!out_path.empty()) {
    std::ofstream(out_path, std::ios::trunc) << json(figures, s.runs);
    std::printf("written: %s\n", out_path.c_str());
  }
  // Only a directory made here is removed; one given with --work stays, with the samples and
  // captures in it.
  if (own_work) fs::remove_all(s.work, ec);
  // A missed goal or an unavailable figure doesn't change the exit code; both are told in the
  // printed lines and the JSON.
  return 0;
}
