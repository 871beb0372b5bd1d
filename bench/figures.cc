/*
 * Times the kit's programs against plain tools and turns the samples into figures. Each
 * measurement prepares its input, makes a first run that isn't counted but shows whether the
 * program works, and then alternates the program with its floor, so that a drift in the machine's
 * speed falls on both. The paired times go through paired, directly or by way of paired_timed,
 * which reduces them to spreads and a median ratio. A failed preparation gives an unavailable
 * figure with its reason, and the other figures still run.
 */
#include "bench/figures.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "bench/packets.h"
#include "bench/sample.h"
#include "tools/sample_system.h"

namespace bench {

namespace fs = std::filesystem;

// The format must have exactly one conversion, for a double; longer results are cut at 255
// characters.
std::string cformat(const char* fmt, double a) {
  char buf[256];
  std::snprintf(buf, sizeof buf, fmt, a);
  return buf;
}

// The available flag isn't set here and keeps its default, which has to be false for describe to
// print the reason.
Figure unavailable(std::string key, std::string title, std::string reason) {
  Figure f;
  f.key = std::move(key);
  f.title = std::move(title);
  f.reason = std::move(reason);
  return f;
}

Figure paired(std::string key, std::string title, std::string unit, double scale,
              const std::vector<double>& value, const std::vector<double>& floor,
              const char* ratio_fmt) {
  Figure f;
  f.key = std::move(key);
  f.title = std::move(title);
  f.unit = std::move(unit);
  std::vector<double> v, fl, r;
  for (size_t i = 0; i < std::min(value.size(), floor.size()); ++i) {
    // A time of 0 marks a run that failed, and its partner goes with it, so the remaining entries
    // still belong together.
    if (value[i] <= 0 || floor[i] <= 0) continue;
    v.push_back(value[i] * scale);
    fl.push_back(floor[i] * scale);
    r.push_back(value[i] / floor[i]);
  }
  f.available = !r.empty();
  if (!f.available) f.reason = "no pair of runs gave a time";
  f.value = spread(v);
  f.floor = spread(fl);
  f.ratios = spread(r);
  // The median of the ratios, not the ratio of the medians: the pairs 2/1, 4/4 and 9/3 give ratios
  // 2, 1 and 3 and so 2, while the medians 4 and 3 would give 1.33.
  f.ratio = f.ratios.median;
  if (*ratio_fmt)
    f.ratio_text = cformat(ratio_fmt, f.ratio) +
                   cformat(" (per-pair ratios: quartiles %.2f", f.ratios.q1) +
                   cformat("-%.2f", f.ratios.q3) + cformat(", range %.2f", f.ratios.min) +
                   cformat("-%.2f)", f.ratios.max);
  return f;
}

// The clock chosen by wall_first supplies the value, the floor, the unit and the ratio that goals
// are judged by. The other clock goes through paired as well, with an empty format, and adds only
// its ratio and quartiles to the text.
Figure paired_timed(std::string key, std::string title, const Timed& value, const Timed& floor,
                    const char* ratio_fmt, bool wall_first) {
  const auto& v1 = wall_first ? value.wall : value.cpu;
  const auto& f1 = wall_first ? floor.wall : floor.cpu;
  const auto& v2 = wall_first ? value.cpu : value.wall;
  const auto& f2 = wall_first ? floor.cpu : floor.wall;
  Figure f = paired(std::move(key), std::move(title), wall_first ? "ms (wall)" : "ms (processor)",
                    1000, v1, f1, ratio_fmt);
  const Figure other = paired("", "", "", 1000, v2, f2, "");
  f.ratio_text +=
      cformat(wall_first ? "; by processor time %.2fx" : "; by the wall clock %.2fx", other.ratio) +
      cformat(" (quartiles %.2f", other.ratios.q1) + cformat("-%.2f)", other.ratios.q3);
  return f;
}

namespace {

constexpr int kPacked = 995;  // the board's limit, what one mailbag holds

Child cat_of(const std::vector<std::string>& files) {
  Child c;
  c.argv = {"cat"};
  c.argv.insert(c.argv.end(), files.begin(), files.end());
  return c;
}

// Runs a and b in turns, `pairs` times, b first every other time; `before` runs before each.
void interleave(int pairs, const Child& a, const Child& b, Timed& ta, Timed& tb,
                const std::function<void()>& before = {}) {
  for (int i = 0; i < pairs; ++i) {
    for (int k = 0; k < 2; ++k) {
      // True when it is a's turn: in even rounds a comes first, in odd rounds b, so two pairs run
      // as a, b, b, a.
      const bool first = (k == 0) == (i % 2 == 0);
      // Called before run starts the child, so the time spent restoring files isn't part of a
      // sample.
      if (before) before();
      (first ? ta : tb).add(run(first ? a : b));
    }
  }
}

}  // namespace

Figure line_figure(const Settings& s) {
  const char* title = "line throughput of a detail-display pack over a socket (fd:3)";
  std::string reason;
  sample::Options o;
  o.remote = true;
  o.baud = 38400;
  o.detail = true;
  o.messages = 6000;
  o.last_read = 1000;         // enough new mail in the areas an ordinary caller may read
  o.setup_lines = {"DEFER"};  // the mailbag waits on disk: no transfer program
  auto smp = make_sample(s, "line6000", o, reason);
  if (!smp) return unavailable("line", title, "cannot write the sample system: " + reason);
  // Enter after the mail to the caller, Y to the default groups, N to a reply upload, N to the
  // last-read pointer; all from the local keyboard.
  const std::string keys = keys_file(s, "line", "\nYNN");

  // Serves the caller's end of the socket: everything the door sends, with the time of each read.
  struct Capture {
    std::string bytes;
    std::vector<std::pair<size_t, double>> reads;  // offset after the read, time
  };
  auto serve = [](int fd, Capture& cap) {
    char buf[65536];
    for (;;) {
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n <= 0) break;
      cap.bytes.append(buf, static_cast<size_t>(n));
      cap.reads.emplace_back(cap.bytes.size(), now());
    }
  };
  // Finds when the byte at an offset arrived, which is the time of the first read that ends beyond
  // it. With reads ending at 100 and 250, byte 99 came with the first and byte 100 with the
  // second.
  auto time_at = [](const Capture& cap, size_t offset) {
    for (const auto& [end, t] : cap.reads)
      if (end > offset) return t;
    return cap.reads.empty() ? 0.0 : cap.reads.back().second;
  };

  // One door call, then pairs of a door call and cat sending the same bytes, in turns. The
  // time of a section is the caller's wait for it: for the door from the arrival of the first
  // detail line to that of the last, for cat from its start, since it has nothing to do first.
  auto door_call = [&](bool shown, std::string& section, double& dt) -> std::string {
    // Every call starts from the restored sample system, so that each one has the same mail to
    // pack.
    smp->restore();
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return "no socket pair";
    Child c = smp->door(s, keys);
    if (shown) c.stdout_path = s.work + "/line.console";
    c.line_fd = sv[1];
    c.env.emplace_back("MAILDOOR_LINE", "fd:3");
    // The variable was just added to the environment, so it must not stay on the list of those to
    // unset.
    c.unset_env.erase(std::remove(c.unset_env.begin(), c.unset_env.end(), "MAILDOOR_LINE"),
                      c.unset_env.end());
    Capture cap;
    // The parent has to close its copy of sv[1] once the child has started: read reports the end
    // only when no copy is left open, and serve would otherwise wait forever.
    Outcome r = run(c, [&](double) {
      ::close(sv[1]);
      serve(sv[0], cap);
    });
    ::close(sv[0]);
    const size_t first = cap.bytes.find("\r\nMesg ");
    const size_t last = cap.bytes.rfind("\r\nMesg ");
    size_t lines = 0;
    for (size_t at = first; at != std::string::npos; at = cap.bytes.find("\r\nMesg ", at + 1))
      ++lines;
    // A complete scripted pack is recognised by exit code 1 and exactly kPacked detail lines;
    // anything else makes the whole figure unavailable.
    if (r.exit_code != 1 || first == std::string::npos || lines != static_cast<size_t>(kPacked))
      return "the scripted remote pack ended with code " + std::to_string(r.exit_code) + " after " +
             std::to_string(lines) + " detail lines of " + std::to_string(kPacked);
    // The section stops where the last detail line begins, so it holds 994 of the 995 lines, and
    // the time covers the same stretch.
    section = cap.bytes.substr(first, last - first);
    dt = time_at(cap, last) - time_at(cap, first);
    return "";
  };
  std::string section;
  double dt = 0;
  // This first call isn't timed into the figure. Its bytes become the reference: cat sends them,
  // and each later door call has to produce the same.
  if (std::string why = door_call(true, section, dt); !why.empty())
    return unavailable("line", title, why);
  const std::string file = s.work + "/line.bytes";
  write_all(file, section);
  auto cat_call = [&]() -> double {
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return 0;
    Child c = cat_of({file});
    c.stdout_fd = sv[1];  // cat itself on the socket, no shell before it
    Capture cap;
    double start = 0;
    run(c, [&](double t) {
      start = t;
      ::close(sv[1]);
      serve(sv[0], cap);
    });
    ::close(sv[0]);
    // When cat delivered a different number of bytes the result is 0, which paired discards along
    // with the door's time of that round.
    return cap.bytes.size() == section.size() ? cap.reads.back().second - start : 0;
  };
  std::vector<double> door_s, cat_s;
  for (int i = 0; i < s.runs; ++i) {
    for (int k = 0; k < 2; ++k) {
      if ((k == 0) == (i % 2 == 0)) {
        std::string got;
        if (std::string why = door_call(false, got, dt); !why.empty())
          return unavailable("line", title, why);
        // A section that differs from the reference counts as 0 too, since its time would be for
        // other work than cat's.
        door_s.push_back(got == section ? dt : 0);
      } else {
        cat_s.push_back(cat_call());
      }
    }
  }
  // A rate is the inverse of a time: the door's rate against cat's is cat's time over the door's.
  Figure f = paired("line", title, "ms", 1000, cat_s, door_s, "%.2fx the rate of cat");
  // The door's times went in as the floor to get the inverted ratio; the swap makes them the value
  // again and leaves the ratio alone. With cat at 8 ms and the door at 10 ms the ratio is 0.8,
  // which just meets the goal.
  std::swap(f.value, f.floor);
  f.unit = "ms for the section of " + std::to_string(section.size()) + " bytes";
  f.has_goal = true;
  f.goal = "at least 0.8x the rate of cat";
  f.met = f.ratio >= 0.8;
  return f;
}

std::vector<Figure> new_user_figures(const Settings& s) {
  std::vector<Figure> out;
  std::vector<double> peaks;
  // Two sizes, one five times the other, so that memory growing with the file shows up in the
  // comparison after the loop.
  for (int users : {10000, 50000}) {
    const std::string key = "new_user" + std::to_string(users);
    const std::string title =
        "adding a user to a DVN_CONF.SYS of " + std::to_string(users) + " users";
    std::string reason;
    sample::Options o;
    o.new_caller = true;
    o.messages = 0;
    o.extra_door_users = users;
    auto smp = make_sample(s, "users" + std::to_string(users), o, reason);
    if (!smp) {
      out.push_back(unavailable(key, title, "cannot write the sample system: " + reason));
      continue;
    }
    const std::string file = smp->layout.node + "/DVN_CONF.SYS";
    Child add;
    add.argv = {s.self, "add-user", smp->layout.root, "Newcomer Caller"};
    // The floor: the file copied, the copy synced and renamed over it, the directory synced.
    Child floor;
    floor.argv = {s.bin + "/omv-floor", "copy", file, smp->layout.node + "/DVN_CONF.CPY"};
    smp->restore();
    const Outcome first = run(add);
    std::error_code ec;
    const auto grown = fs::file_size(file, ec);
    // The exit code alone isn't enough: the file must also have grown by exactly 76 bytes over the
    // saved copy, which shows that the user was really written.
    if (first.exit_code != 0 || ec || grown != smp->saved.at(file).size() + 76) {
      out.push_back(unavailable(
          key, title, "the add-user command ended with code " + std::to_string(first.exit_code)));
      continue;
    }
    Timed ta, tf;
    // The file is put back before every run because add-user fails on a name that is already
    // there, and so that both programs start from a file of the same size.
    interleave(s.runs, add, floor, ta, tf, [&] { smp->restore(); });
    Figure f = paired_timed(key, title, ta, tf,
                            "%.2fx the floor (cp of the file with the door's two syncs)", true);
    smp->restore();
    // Memory is taken in a run of its own, after the timed ones, and needs the file restored for
    // the same reason.
    const Memory m = memory_at_exit(add);
    if (m.peak_kib > 0) {
      peaks.push_back(static_cast<double>(m.peak_kib) / 1024);
      f.ratio_text += cformat("; peak memory %.2f MiB", peaks.back());
    }
    f.has_goal = true;
    f.goal = "within 1.5x of the floor, memory flat";
    f.met = f.ratio <= 1.5;
    out.push_back(f);
  }
  // The growth can be judged only when both sizes gave a peak. Peaks of 10 and 10.5 MiB make 1.05,
  // within the limit of 1.10; beyond it both figures miss their goal, however fast they were.
  if (peaks.size() == 2 && out.size() == 2) {
    const double growth = peaks[1] / peaks[0];
    for (auto& f : out) {
      f.ratio_text += cformat("; 50000 users' peak %.2fx that of 10000", growth);
      f.met = f.met && growth <= 1.10;
    }
  }
  return out;
}

Figure scanlet_figure(const Settings& s) {
  const char* title = "scanlet listing 10 MB of packets to /dev/null";
  const std::string dir = s.work + "/packets";
  std::error_code ec;
  // Packets left in a reused work directory would be listed as well and make the input larger than
  // intended.
  fs::remove_all(dir, ec);
  fs::create_directories(dir, ec);
  if (write_packets(dir, 10 * 1000 * 1000, 1) == 0)
    return unavailable("scanlet", title, "cannot write the packets");
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(dir)) files.push_back(e.path().string());
  // A directory is iterated in no particular order, so the names are sorted to give cat the same
  // sequence each time.
  std::sort(files.begin(), files.end());
  Child lister;
  lister.argv = {s.bin + "/scanlet"};
  lister.cwd = dir;
  Outcome first = run(lister);
  if (first.exit_code != 0)
    return unavailable("scanlet", title,
                       "scanlet ended with code " + std::to_string(first.exit_code));
  const Child cat = cat_of(files);
  // One uncounted run of cat, as the lister had above, so neither is measured on its very first
  // start.
  run(cat);
  Timed ta, tc;
  interleave(s.runs, lister, cat, ta, tc);
  Figure f = paired_timed("scanlet", title, ta, tc, "%.2fx cat of the packets");
  f.has_goal = true;
  f.goal = "within 3x of cat";
  f.met = f.ratio <= 3.0;
  return f;
}

Figure startup_figure(const Settings& s) {
  const char* title = "start-up of the door (it ends at once without its drop files)";
  std::error_code ec;
  const std::string dir = s.work + "/startup";
  fs::create_directories(dir, ec);
  Child door;
  door.argv = {s.bin + "/maildoor"};
  door.cwd = dir;
  door.stderr_path = "/dev/null";
  // Settings of the surrounding shell must not reach the door, or its start could differ from one
  // machine to the next.
  door.unset_env = {
      "RA", "KRNODE", "SUPER", "MAILDOOR_LINE", "MAILDOOR_CONSOLE", "MAILDOOR_DRIVES"};
  Child plain;
  plain.argv = {"/usr/bin/true"};  // the program, not a shell's builtin
  Outcome first = run(door);
  // Without its drop files the door is expected to end with an error code, so here 0 means that it
  // did something other than the start being measured.
  if (first.exit_code <= 0)
    return unavailable("startup", title,
                       "the door ended with code " + std::to_string(first.exit_code));
  run(plain);
  // Many pairs, since a single start takes about a millisecond.
  Timed d, t;
  // Ten pairs for each requested run: 5 runs make 50 pairs.
  interleave(s.runs * 10, door, plain, d, t);
  return paired_timed("startup", title, d, t, "%.2fx the start of true");
}

// Builds the one-line text of a figure. The key, title and value go through a buffer that cuts
// them at 511 characters, while the ratio text and the goal are appended whole. The floor appears
// only when its median isn't 0.
std::string describe(const Figure& f) {
  if (!f.available) return f.key + ": not available: " + f.reason;
  if (f.key.empty()) return "";
  char buf[512];
  std::snprintf(buf, sizeof buf, "%s: %s: %.3f %s (median; min %.3f, max %.3f)", f.key.c_str(),
                f.title.c_str(), f.value.median, f.unit.c_str(), f.value.min, f.value.max);
  std::string out = buf;
  if (f.floor.median != 0) {
    std::snprintf(buf, sizeof buf, " against %.3f %s (min %.3f, max %.3f)", f.floor.median,
                  f.unit.c_str(), f.floor.min, f.floor.max);
    out += buf;
  }
  if (!f.ratio_text.empty()) out += "; " + f.ratio_text;
  if (f.has_goal) out += std::string("; goal ") + f.goal + ": " + (f.met ? "met" : "NOT met");
  return out;
}

}  // namespace bench
