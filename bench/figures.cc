/*
 * Times the door and its companion programs as child processes and sets their results against a
 * plain reference, such as cat, cp or true on comparable data. A figure function prepares its
 * input under the work directory, makes a first run that is not counted, checks that the command
 * really did its job, and only then measures. Calls that change the sample system need
 * Sample::restore() before them, because the checks read what the call left on disk. A failed step
 * gives a Figure with a reason in place of numbers, which describe() turns into a line of its own.
 */
#include "bench/figures.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "bench/packets.h"
#include "tools/sample_system.h"

namespace bench {
namespace {

namespace fs = std::filesystem;

constexpr int kPacked = 995;  // the board's limit, what one mailbag holds

// The format must consume exactly one double. Text beyond 255 characters is cut off.
std::string cformat(const char* fmt, double a) {
  char buf[256];
  std::snprintf(buf, sizeof buf, fmt, a);
  return buf;
}

// A file that cannot be opened reads as an empty string, so callers cannot tell it from an empty
// file.
std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The stream is a temporary, so the file is closed before this returns and a child started next
// reads the full contents. Write errors are not reported.
void write_all(const std::string& path, const std::string& data) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << data;
}

// A sample system on disk with the files a call changes kept aside, so that every run starts
// from the same state.
struct Sample {
  sample::Layout layout;
  // Full path to the contents the file had when the sample was made.
  std::map<std::string, std::string> saved;

  // Needed before every pack call: pack_failure() counts the index left in OUT, and one left by an
  // earlier call would make a failed call look complete.
  void restore() const {
    for (const auto& [path, data] : saved) write_all(path, data);
    std::error_code ec;
    // If OUT cannot be opened the iterator starts at its end and the loop does nothing.
    for (const auto& e : fs::directory_iterator(layout.root + "/OUT", ec)) fs::remove(e.path(), ec);
    fs::remove(layout.node + "/SYSTEM.LOG", ec);
    // The files just rewritten are written back now, not while the door runs: cat's runs find
    // a settled page cache, and so must the door's. Only their file system is flushed.
    if (const int fd = ::open(layout.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); fd >= 0) {
      ::syncfs(fd);
      ::close(fd);
    }
  }
  // Only describes the call. The result holds paths and no open files, so one Child can be run
  // many times and reads its keys from the start each time.
  Child door(const Settings& s, const std::string& keys_file) const {
    Child c;
    c.argv = {s.bin + "/maildoor"};
    c.cwd = layout.node;
    c.stdin_path = keys_file;
    // The built programs come first in PATH, so anything the door starts by name is looked for
    // there before the rest of the system.
    c.env = {{"MAILDOOR_DRIVES", layout.drives},
             {"PATH", s.bin + ":" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "")}};
    // Settings in the shell that started the benchmark must not reach the door and change what is
    // measured.
    c.unset_env = {"RA", "KRNODE", "SUPER", "MAILDOOR_LINE", "MAILDOOR_CONSOLE"};
    return c;
  }
};

// Writes a fresh sample under the work directory and removes any earlier one of that name first.
// `reason` is written only on failure.
std::optional<Sample> make_sample(const Settings& s, const std::string& name,
                                  const sample::Options& o, std::string& reason) {
  const std::string dir = s.work + "/" + name;
  std::error_code ec;
  fs::remove_all(dir, ec);
  auto layout = sample::write_system(sample::make_system(o), dir);
  if (!layout) {
    reason = layout.error();
    return std::nullopt;
  }
  Sample out{*layout, {}};
  for (const char* f : {"MSGHDR.BBS", "MSGTOIDX.BBS", "DVN_CONF.SYS", "USERS.BBS", "EXITINFO.BBS",
                        "LASTREAD.BBS"}) {
    // Read before any program has run on the sample, so this is the generated state.
    const std::string p = layout->node + "/" + f;
    out.saved[p] = read_all(p);
  }
  return out;
}

// The path returned becomes the child's standard input. When the scripted keys run out the child
// meets end of file instead of waiting for a person.
std::string keys_file(const Settings& s, const std::string& name, const std::string& keys) {
  const std::string p = s.work + "/" + name + ".keys";
  write_all(p, keys);
  return p;
}

// The SysOp's local call that leaves 995 messages unpacked in C:\OUT\: Enter after the list of
// mail to him, Y to the default groups, N to moving the last-read pointer.
constexpr const char* kSysopKeys = "\nYN";

// Checks a pack call's outcome; empty when it packed the whole mailbag.
std::string pack_failure(const Outcome& o, const Sample& smp) {
  const auto idx = smp.layout.root + "/OUT/MAIL1IDX.OMV";
  std::error_code ec;
  const auto size = fs::file_size(idx, ec);
  // The division drops a partial entry, and a missing index counts as 0. A full mailbag is 11940
  // bytes: 11940 / 12 = 995.
  const long packed = ec ? 0 : static_cast<long>(size / 12);
  // Exit code 1, not 0, is the good outcome of a pack call.
  if (o.exit_code == 1 && packed == kPacked) return "";
  return "the scripted pack call ended with code " + std::to_string(o.exit_code) + " after " +
         std::to_string(packed) + " of " + std::to_string(kPacked) +
         " messages (the door's main flow may not be connected yet)";
}

// Leaves `available` false and the numbers at zero. describe() then prints only the key and the
// reason.
Figure unavailable(std::string key, std::string title, std::string reason) {
  Figure f;
  f.key = std::move(key);
  f.title = std::move(title);
  f.reason = std::move(reason);
  return f;
}

// `before` runs outside the measured time, because run() starts its clock later. Exit codes are
// not looked at here, so callers try the command once themselves.
Spread times(const Settings& s, const Child& c, const std::function<void()>& before = {}) {
  std::vector<double> v;
  for (int i = 0; i < s.runs; ++i) {
    if (before) before();
    v.push_back(run(c).seconds);
  }
  return spread(v);
}

// Output goes to Child's default, /dev/null, so the time is that of starting cat and reading the
// files in the given order.
Child cat_of(const std::vector<std::string>& files) {
  Child c;
  c.argv = {"cat"};
  c.argv.insert(c.argv.end(), files.begin(), files.end());
  return c;
}

}  // namespace

// Returns four figures in a fixed order on every path, including the early failures. The first
// three come from one loop over two samples that differ in message count and last-read pointer;
// the last comes from a single run under callgrind.
std::vector<Figure> pack_figures(const Settings& s) {
  std::vector<Figure> out;
  const char* titles[] = {"pack 995 of 60000 messages, unpacked, local SysOp call",
                          "pack 995 of 6000 messages, unpacked, local SysOp call",
                          "peak memory of the pack call, 60000 against 6000 messages",
                          "instructions per packed message (callgrind)"};
  // Kept parallel to `titles`. The failure loops use out.size() as the index: it is 0 while "pack"
  // is being added, 1 for "pack6000", and so on.
  const char* keys_of[] = {"pack", "pack6000", "memory", "instructions"};
  std::string reason;
  sample::Options o;
  o.caller_is_sysop = true;
  o.sysop_out = true;
  o.messages = 60000;
  auto big = make_sample(s, "pack60000", o, reason);
  o.messages = 6000;
  o.last_read = 4000;  // enough new mail for a full mailbag in the small base too
  // Built only if the large sample was, so `reason` still holds the first failure.
  auto small = big ? make_sample(s, "pack6000", o, reason) : std::nullopt;
  if (!big || !small) {
    for (const char* k : keys_of)
      out.push_back(
          unavailable(k, titles[out.size()], "cannot write the sample system: " + reason));
    return out;
  }
  const std::string keys = keys_file(s, "sysop", kSysopKeys);

  // One call first: it warms the caches and shows whether the door can pack at all.
  big->restore();
  Child door = big->door(s, keys);
  Child shown = door;
  shown.stdout_path = s.work + "/pack.console";  // kept to show what went wrong
  Outcome first = run(shown);
  if (std::string why = pack_failure(first, *big); !why.empty()) {
    for (const char* k : keys_of) out.push_back(unavailable(k, titles[out.size()], why));
    return out;
  }

  auto base_of = [](const Sample& smp) {
    return std::vector<std::string>{smp.layout.msgbase + "/MSGHDR.BBS",
                                    smp.layout.msgbase + "/MSGTXT.BBS",
                                    smp.layout.msgbase + "/MSGTOIDX.BBS"};
  };
  // The floor reads the same message base files for both sizes; one run of each before the loop
  // brings them into the page cache.
  const Child cat_big = cat_of(base_of(*big)), cat_small = cat_of(base_of(*small));
  run(cat_big);
  run(cat_small);

  // Each call is followed by a cat of its base, so that a floor and a call always share the
  // machine's state of the moment: on a shared machine the speed drifts within seconds.
  std::vector<double> secs, secs_small, rss_big, rss_small, cats, cats_small;
  std::string failure;
  // The first failure ends the loop after its round. Its numbers stay in the vectors, but
  // `failure` then marks the three figures as unavailable.
  for (int i = 0; i < s.runs && failure.empty(); ++i) {
    big->restore();
    Outcome r = run(door);
    failure = pack_failure(r, *big);
    secs.push_back(r.seconds);
    cats.push_back(run(cat_big).seconds);
    big->restore();
    // Memory is taken in a run of its own, so that the wrapper's start does not count in the
    // seconds. KiB become MiB here; a failed reading of -1 becomes about -0.001, which the test
    // for values above 0 catches later.
    rss_big.push_back(static_cast<double>(peak_rss_kib(door, s.work)) / 1024);
    // peak_rss_kib() does not hand back the exit code. An outcome with code 1 is made up so that
    // pack_failure() judges by the index on disk alone.
    if (failure.empty()) failure = pack_failure({0, 0, 1}, *big);
    small->restore();
    Outcome rs = run(small->door(s, keys));
    if (failure.empty()) failure = pack_failure(rs, *small);
    secs_small.push_back(rs.seconds);
    cats_small.push_back(run(cat_small).seconds);
    small->restore();
    rss_small.push_back(static_cast<double>(peak_rss_kib(small->door(s, keys), s.work)) / 1024);
    if (failure.empty()) failure = pack_failure({0, 0, 1}, *small);
  }
  Figure pack;
  pack.key = "pack";
  pack.title = titles[0];
  pack.available = failure.empty();
  pack.reason = failure;
  pack.unit = "ms";
  // Scaled in place before spread(), so the median, minimum and maximum are all in milliseconds.
  for (double& v : secs) v *= 1000;
  pack.value = spread(secs);
  for (double& v : cats) v *= 1000;
  pack.floor = spread(cats);
  pack.ratio = pack.value.median / pack.floor.median;
  pack.ratio_text = cformat("%.2fx the I/O floor (cat of the three base files)", pack.ratio);
  pack.has_goal = true;
  pack.goal = "within 1.5x of the floor";
  pack.met = pack.ratio <= 1.5;
  out.push_back(pack);

  // The copy carries over the unit, the availability with its reason, and the goal flag.
  // Everything that depends on the size of the base has to be set again below.
  Figure pack_small = pack;
  pack_small.key = "pack6000";
  pack_small.title = titles[1];
  for (double& v : secs_small) v *= 1000;
  pack_small.value = spread(secs_small);
  for (double& v : cats_small) v *= 1000;
  pack_small.floor = spread(cats_small);
  pack_small.ratio = pack_small.value.median / pack_small.floor.median;
  pack_small.ratio_text =
      cformat("%.2fx the I/O floor (cat of the three base files)", pack_small.ratio);
  pack_small.goal = "within 2x of the floor";
  pack_small.met = pack_small.ratio <= 2.0;
  out.push_back(pack_small);

  Figure mem;
  mem.key = "memory";
  mem.title = titles[2];
  mem.available = failure.empty();
  mem.reason = failure;
  mem.unit = "MiB";
  mem.value = spread(rss_big);
  // The floor is not a plain tool here but the same call on the small base, so the ratio shows how
  // memory grows when the messages grow tenfold.
  mem.floor = spread(rss_small);
  mem.ratio = mem.value.median / mem.floor.median;
  mem.ratio_text = cformat("%.3fx the peak with 6000 messages", mem.ratio);
  mem.has_goal = true;
  mem.goal = "under 4 MiB and within 10% of the 6000-message call";
  // One run without a reading is enough to drop the figure, since the minimum is then below zero.
  mem.available = mem.available && mem.value.min > 0 && mem.floor.min > 0;
  if (!mem.available && mem.reason.empty()) mem.reason = "/usr/bin/time gave no figure";
  // The limit is held against the maximum, so a single run at 4 MiB misses the goal, while the
  // growth is judged by medians.
  mem.met = mem.value.max < 4.0 && mem.ratio <= 1.10;
  out.push_back(mem);

  Figure ins;
  ins.key = "instructions";
  ins.title = titles[3];
  ins.unit = "instructions";
  const std::string cg = s.work + "/callgrind.out";
  std::error_code ec;
  // Output of an earlier benchmark must not be read as this run's if valgrind writes nothing.
  fs::remove(cg, ec);
  big->restore();
  // Keeps the door's directory, keys and environment and replaces only the command and the console
  // file.
  Child vg = door;
  vg.argv = {"valgrind", "--tool=callgrind", "--callgrind-out-file=" + cg, s.bin + "/maildoor"};
  vg.stdout_path = s.work + "/callgrind.console";
  Outcome r = run(vg);
  // A negative code means that the start failed or a signal ended it; 127 is the customary status
  // for a command that was not found.
  if (r.exit_code == 127 || r.exit_code < 0) {
    ins.reason = "valgrind did not run";
  } else if (std::string why = pack_failure(r, *big); !why.empty()) {
    ins.reason = why;
  } else {
    std::istringstream in(read_all(cg));
    std::string line;
    double total = 0;
    while (std::getline(in, line)) {
      // Parsing starts after the colon and takes the first number. A later matching line replaces
      // an earlier one.
      if (line.starts_with("totals:") || line.starts_with("summary:"))
        total = std::strtod(line.c_str() + line.find(':') + 1, nullptr);
    }
    if (total <= 0) {
      ins.reason = "no totals in the callgrind output";
    } else {
      ins.available = true;
      // There is one run, so median, minimum and maximum are equal: a total of 1990000 gives
      // 1990000 / 995 = 2000. `ratio` holds the total itself, and the floor stays at zero.
      ins.value = {total / kPacked, total / kPacked, total / kPacked};
      ins.ratio = total;
      ins.ratio_text =
          cformat("%.0f instructions for the whole call, start-up and scan included", total);
    }
  }
  out.push_back(ins);
  return out;
}

// The door writes to one end of a socket pair and this process reads the other, noting when each
// piece arrives. The rate is taken between the first and last detail line, which leaves out
// start-up and scanning. Then cat sends the same bytes through a like socket for the floor.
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
    // The offsets rise strictly, because an empty read ends the loop that fills this.
    std::vector<std::pair<size_t, double>> reads;  // offset after the read, time
  };
  // Ends at end of file or on an error. End of file comes only when every copy of the other end is
  // closed, so the caller must close its own first.
  auto serve = [](int fd, Capture& cap) {
    char buf[65536];
    for (;;) {
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n <= 0) break;
      cap.bytes.append(buf, static_cast<size_t>(n));
      cap.reads.emplace_back(cap.bytes.size(), now());
    }
  };
  // Finds the read that brought the byte at `offset`. With reads ending at 100 and 250, offset 99
  // belongs to the first and offset 100 to the second. An offset past the end gets the last time,
  // and no reads at all give 0.
  auto time_at = [](const Capture& cap, size_t offset) {
    for (const auto& [end, t] : cap.reads)
      if (end > offset) return t;
    return cap.reads.empty() ? 0.0 : cap.reads.back().second;
  };

  std::vector<double> door_rates, cat_rates;
  std::string section;
  // Runs one round more than asked: round 0 warms up and is checked like the others, but its rate
  // is not kept.
  for (int i = 0; i <= s.runs; ++i) {
    smp->restore();
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0)
      return unavailable("line", title, "no socket pair");
    Child c = smp->door(s, keys);
    if (i == 0) c.stdout_path = s.work + "/line.console";
    c.line_fd = sv[1];
    c.env.emplace_back("MAILDOOR_LINE", "fd:3");
    // Keeps the two lists apart, although run() adds `env` after the removals and would set the
    // variable anyway.
    c.unset_env.erase(std::remove(c.unset_env.begin(), c.unset_env.end(), "MAILDOOR_LINE"),
                      c.unset_env.end());
    Capture cap;
    // Called once the door has started. The copy of its end held here is closed so that reading
    // can finish, and reading has to happen before the wait, or the door would block on a full
    // socket buffer.
    Outcome r = run(c, [&](double) {
      ::close(sv[1]);
      serve(sv[0], cap);
    });
    ::close(sv[0]);
    // The line break is part of the pattern, so the word inside a line is not counted.
    const size_t first = cap.bytes.find("\r\nMesg ");
    const size_t last = cap.bytes.rfind("\r\nMesg ");
    size_t lines = 0;
    for (size_t at = first; at != std::string::npos; at = cap.bytes.find("\r\nMesg ", at + 1))
      ++lines;
    if (r.exit_code != 1 || first == std::string::npos || lines != static_cast<size_t>(kPacked)) {
      return unavailable("line", title,
                         "the scripted remote pack ended with code " + std::to_string(r.exit_code) +
                             " after " + std::to_string(lines) + " detail lines of " +
                             std::to_string(kPacked) +
                             " (the door's main flow may not be connected yet)");
    }
    // Runs from the first marker up to, but not including, the last. The time below is taken
    // between the same two points, so bytes and seconds cover the same stretch.
    section = cap.bytes.substr(first, last - first);
    const double dt = time_at(cap, last) - time_at(cap, first);
    // If both markers came in one read the time is 0, and the round is left out instead of
    // dividing by it.
    if (i > 0 && dt > 0) door_rates.push_back(static_cast<double>(section.size()) / dt / 1e6);
  }
  // The same bytes through the same kind of socket, pushed by cat.
  const std::string file = s.work + "/line.bytes";
  // Holds the bytes of the last round.
  write_all(file, section);
  for (int i = 0; i <= s.runs; ++i) {
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0)
      return unavailable("line", title, "no socket pair");
    Child c = cat_of({file});
    c.line_fd = sv[1];
    // After -c the next argument becomes $0, so the path needs no quoting in the script. With
    // exec, cat takes the shell's place and no second process is left to wait for.
    c.argv = {"sh", "-c", "exec cat \"$0\" >&3", file};
    Capture cap;
    double start = 0;
    run(c, [&](double t) {
      start = t;
      ::close(sv[1]);
      serve(sv[0], cap);
    });
    ::close(sv[0]);
    // Measured from just before the spawn to the last read, so the start of sh and cat is
    // included.
    const double dt = cap.reads.empty() ? 0 : cap.reads.back().second - start;
    if (i > 0 && dt > 0) cat_rates.push_back(static_cast<double>(cap.bytes.size()) / dt / 1e6);
  }
  Figure f;
  f.key = "line";
  f.title = title;
  f.available = !door_rates.empty() && !cat_rates.empty();
  if (!f.available) f.reason = "no timing";
  f.unit = "MB/s";
  f.value = spread(door_rates);
  f.floor = spread(cat_rates);
  // Without any rates this is 0 / 0, which is not a number; the comparison with the goal is then
  // false, and describe() shows only the reason.
  f.ratio = f.value.median / f.floor.median;
  f.ratio_text = cformat("%.3fx the rate of cat through a socket pair", f.ratio);
  f.has_goal = true;
  f.goal = "at least half the raw rate";
  // A higher rate is better, so this goal is a lower bound, unlike those for times.
  f.met = f.ratio >= 0.5;
  return f;
}

Figure new_user_figure(const Settings& s) {
  const char* title = "adding a user to a DVN_CONF.SYS of 10000 users";
  std::string reason;
  sample::Options o;
  o.new_caller = true;
  o.messages = 0;
  o.extra_door_users = 10000;
  auto smp = make_sample(s, "users10000", o, reason);
  if (!smp) return unavailable("new_user", title, "cannot write the sample system: " + reason);
  const std::string file = smp->layout.node + "/DVN_CONF.SYS";
  Child add;
  // Runs this program again as a child, so that its start counts just as that of cp does.
  add.argv = {s.self, "add-user", smp->layout.root, "Newcomer Caller"};
  Child cp;
  cp.argv = {"cp", file, s.work + "/DVN_CONF.COPY"};
  // One of each first, for the caches; then check that the user was added.
  smp->restore();
  Outcome first = run(add);
  std::error_code ec;
  const auto grown = fs::file_size(file, ec);
  // Success also needs the file to be exactly 76 bytes longer than the saved copy; an exit code of
  // 0 alone would not show that a user was added.
  if (first.exit_code != 0 || ec || grown != smp->saved.at(file).size() + 76)
    return unavailable("new_user", title,
                       "the add-user command ended with code " + std::to_string(first.exit_code));
  run(cp);
  Figure f;
  f.key = "new_user";
  f.title = title;
  f.available = true;
  f.unit = "ms";
  // Without the restore each run would add to a file already grown by the one before. The copy
  // needs none, because it leaves its source alone.
  Spread a = times(s, add, [&] { smp->restore(); });
  Spread c = times(s, cp);
  // Spread's fields go in the order median, minimum, maximum, here turned from seconds into
  // milliseconds.
  f.value = {a.median * 1000, a.min * 1000, a.max * 1000};
  f.floor = {c.median * 1000, c.min * 1000, c.max * 1000};
  f.ratio = f.value.median / f.floor.median;
  f.ratio_text = cformat("%.2fx cp of the file (each a process of its own)", f.ratio);
  f.has_goal = true;
  f.goal = "within 2x of cp";
  f.met = f.ratio <= 2.0;
  return f;
}

Figure scanlet_figure(const Settings& s) {
  const char* title = "scanlet listing 10 MB of packets to /dev/null";
  const std::string dir = s.work + "/packets";
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir, ec);
  // The fixed seed makes the packets the same from one benchmark to the next.
  if (write_packets(dir, 10 * 1000 * 1000, 1) == 0)
    return unavailable("scanlet", title, "cannot write the packets");
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(dir)) files.push_back(e.path().string());
  // Directory order is unspecified; sorting gives cat the same order in every run.
  std::sort(files.begin(), files.end());
  Child lister;
  lister.argv = {s.bin + "/scanlet"};
  lister.cwd = dir;
  Outcome first = run(lister);
  if (first.exit_code != 0)
    return unavailable("scanlet", title,
                       "scanlet ended with code " + std::to_string(first.exit_code));
  run(cat_of(files));
  Figure f;
  f.key = "scanlet";
  f.title = title;
  f.available = true;
  f.unit = "ms";
  Spread a = times(s, lister);
  Spread c = times(s, cat_of(files));
  f.value = {a.median * 1000, a.min * 1000, a.max * 1000};
  f.floor = {c.median * 1000, c.min * 1000, c.max * 1000};
  f.ratio = f.value.median / f.floor.median;
  f.ratio_text = cformat("%.2fx cat of the packets", f.ratio);
  f.has_goal = true;
  f.goal = "within 4x of cat";
  f.met = f.ratio <= 4.0;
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
  door.unset_env = {
      "RA", "KRNODE", "SUPER", "MAILDOOR_LINE", "MAILDOOR_CONSOLE", "MAILDOOR_DRIVES"};
  Child plain;
  plain.argv = {"true"};
  Outcome first = run(door);
  // The door is meant to fail here for want of its files, so a positive code is the good case.
  // Code 0, or -1 for no start or a signal, makes the figure unavailable.
  if (first.exit_code <= 0)
    return unavailable("startup", title,
                       "the door ended with code " + std::to_string(first.exit_code));
  run(plain);
  // Many runs of each, taken in turns, since a single start takes about a millisecond.
  std::vector<double> d, t;
  // With the default of 5 runs this gives 100 starts of each. Alternating them lets a drift in
  // machine speed touch both alike.
  for (int i = 0; i < s.runs * 20; ++i) {
    d.push_back(run(door).seconds * 1000);
    t.push_back(run(plain).seconds * 1000);
  }
  Figure f;
  f.key = "startup";
  f.title = title;
  f.available = true;
  f.unit = "ms";
  f.value = spread(d);
  f.floor = spread(t);
  f.ratio = f.value.median / f.floor.median;
  f.ratio_text = cformat("%.2fx the start of true", f.ratio);
  return f;
}

// Builds the line from the parts a figure has: a floor median of 0 counts as no floor, and an
// empty ratio text or a missing goal is skipped.
std::string describe(const Figure& f) {
  if (!f.available) return f.key + ": not available: " + f.reason;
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
