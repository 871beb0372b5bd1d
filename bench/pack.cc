// The pack's figures: a local SysOp pack against the floor program (omv-floor, floor.c) that does
// the same pack's necessary reads and writes in plain C, taken in interleaved pairs at four sizes
// of the base; cat of the base's three files is kept beside for the record.
#include <filesystem>
#include <sstream>

#include "bench/figures.h"
#include "bench/floor_plan.h"
#include "bench/sample.h"

namespace bench {
namespace {

namespace fs = std::filesystem;

struct Size {
  int messages;
  int last_read;  // -1: the newest fifth of the base is new
};
// The figures further down look up the 6000, 60000 and 65535 cases by name, so changing one of
// these sizes drops or disables the figures that rest on it.
constexpr Size kSizes[] = {{600, 0}, {6000, 4000}, {60000, -1}, {65535, -1}};

struct Case {
  std::string name;
  Sample smp;
  Child door, floor, cat;
  long packed = 0;
  Timed door_s, floor_s, cat_s;
  // The C++ runtime's start, an empty C++ program's against true's, once a round beside.
  Timed empty_s, true_s;
  // The same call from a caller who takes a QWK packet, on a system of its own.
  std::optional<Sample> qwk;
  Child qwk_door;
  std::string qwk_why;
  Timed qwk_s;
};

// Counts the packed messages from the size of the index in OUT, at 12 bytes a message: 72000 bytes
// mean 6000. A missing file counts as 0, which prepare takes for a failed pack.
long packed_of(const Sample& smp) {
  std::error_code ec;
  const auto size = fs::file_size(smp.layout.root + "/OUT/MAIL1IDX.OMV", ec);
  return ec ? 0 : static_cast<long>(size / 12);
}

// Makes the case and checks that the door packs and that the floor writes the door's bytes.
std::string prepare(const Settings& s, const Size& size, std::optional<Case>& out,
                    int extra_users = 0, const std::string& suffix = "") {
  sample::Options o;
  o.caller_is_sysop = true;
  o.sysop_out = true;
  o.messages = size.messages;
  o.last_read = size.last_read;
  o.extra_door_users = extra_users;
  std::string reason;
  // The name also names the work files, so it must differ between cases: "pack6000",
  // "pack6000u50000" and "pack6000p3" can stand side by side. Callers cut off the first four
  // characters to get the size for their titles.
  const std::string name = "pack" + std::to_string(size.messages) +
                           (extra_users ? "u" + std::to_string(extra_users) : "") + suffix;
  auto smp = make_sample(s, name, o, reason);
  if (!smp) return "cannot write the sample system: " + reason;
  // The initializers follow the order of the fields in Case, with the 0 standing for packed; a
  // field moved or inserted there has to be matched here.
  Case c{name, std::move(*smp), {}, {}, {}, 0, {}, {}, {}, {}, {}, {}, {}, {}, {}};
  c.door = c.smp.door(s, keys_file(s, "sysop", kSysopKeys));
  c.smp.restore();
  Child shown = c.door;
  shown.stdout_path = s.work + "/" + name + ".console";  // kept to show what went wrong
  const Outcome first = run(shown);
  c.packed = packed_of(c.smp);
  // Exit code 1 is what a finished pack gives, for the door and the floor program alike; every
  // check of a pack in these figures compares with 1, not 0.
  if (first.exit_code != 1 || c.packed == 0)
    return "the scripted pack call ended with code " + std::to_string(first.exit_code) + " after " +
           std::to_string(c.packed) + " messages";
  // Has to be read before the next restore, since it is both the source of the floor's plan and
  // the reference its output is compared with.
  const Written door = written(c.smp);
  const std::string plan = s.work + "/" + name + ".plan";
  if (std::string why = write_floor_plan(c.smp, door, plan); !why.empty()) return why;
  c.floor.argv = {s.bin + "/omv-floor", plan};
  c.floor.stderr_path = s.work + "/" + name + ".floor.err";
  // The floor program must start from the same state as the door did, or the comparison of what
  // they wrote would mean nothing.
  c.smp.restore();
  const Outcome f = run(c.floor);
  if (f.exit_code != 1) return "the floor program ended with code " + std::to_string(f.exit_code);
  if (std::string why = compare_written(door, written(c.smp)); !why.empty())
    return "the floor program does not write the door's bytes: " + why;
  const auto& base = c.smp.layout.msgbase;
  c.cat.argv = {"cat", base + "/MSGHDR.BBS", base + "/MSGTXT.BBS", base + "/MSGTOIDX.BBS"};
  // Only the plain size cases get a QWK twin; the one with extra users and the parallel ones go
  // without. A failure here does not fail the case: it is kept in qwk_why, and qwk stays empty.
  if (!extra_users && suffix.empty()) {
    o.qwk = true;
    auto q = make_sample(s, name + "qwk", o, reason);
    if (!q) {
      c.qwk_why = "cannot write the sample system: " + reason;
    } else {
      c.qwk_door = q->door(s, keys_file(s, "sysop", kSysopKeys));
      q->restore();
      Child qshown = c.qwk_door;
      qshown.stdout_path = s.work + "/" + name + "qwk.console";
      const Outcome qr = run(qshown);
      std::error_code ec;
      const auto dat = fs::file_size(q->layout.root + "/OUT/MESSAGES.DAT", ec);
      // A QWK MESSAGES.DAT opens with a 128-byte header block, so a file no longer than that holds
      // no message. ec is tested first because the size means nothing after an error.
      if (qr.exit_code != 1 || ec || dat <= 128)
        c.qwk_why = "the QWK pack call ended with code " + std::to_string(qr.exit_code) +
                    " without a MESSAGES.DAT";
      else
        c.qwk = std::move(*q);
    }
  }
  // Filled only when every check has passed, so on an error text the caller's optional is still
  // empty.
  out = std::move(c);
  return "";
}

// The floor program's time plus the C++ runtime's start (an empty C++ program's less true's),
// over the floor's time, pair by pair: the least a program on that runtime can be.
double runtime_bound(const Case& c) {
  // Works on processor time, round by round: a floor run of 4.0 ms, an empty program of 1.0 and a
  // true of 0.4 give 4.6 against 4.0, or 1.15.
  std::vector<double> with(c.floor_s.cpu.size());
  for (size_t i = 0; i < with.size() && i < c.empty_s.cpu.size() && i < c.true_s.cpu.size(); ++i)
    with[i] = c.floor_s.cpu[i] + c.empty_s.cpu[i] - c.true_s.cpu[i];
  return paired("", "", "ms", 1000, with, c.floor_s.cpu, "").ratio;
}

std::string runtime_note(const Settings& s, bool have_empty) {
  if (!have_empty) return "the C++ runtime's start: not available (omv-empty did not run)";
  return s.static_build ? "the floor plus the start of the statically linked C++ runtime"
                        : "the floor plus the start of the shared C++ runtime";
}

}  // namespace

// Prepares all the cases first, then times them in rounds, and only then takes memory and
// instruction counts, so the slower traced runs never fall between the timed ones. A case that
// cannot be prepared gives an unavailable figure and the others go on.
std::vector<Figure> pack_figures(const Settings& s) {
  std::vector<Figure> out;
  Child empty;
  empty.argv = {s.bin + "/omv-empty"};
  Child plain;
  plain.argv = {"/usr/bin/true"};
  const bool have_empty = run(empty).exit_code == 0;
  std::vector<Case> cases;
  for (const Size& size : kSizes) {
    std::optional<Case> c;
    const std::string why = prepare(s, size, c);
    const std::string key = "pack" + std::to_string(size.messages);
    const std::string title = "pack of a local SysOp call, " + std::to_string(size.messages) +
                              " messages, against the floor program";
    if (!why.empty()) {
      out.push_back(unavailable(key, title, why));
      continue;
    }
    cases.push_back(std::move(*c));
  }
  // Beyond this point cases is not empty, which the search for the highest floor peak relies on.
  if (cases.empty()) return out;

  // Interleaved: in every round each size's call and its floor run back to back, in turns which
  // goes first, and cat right after; the ratios are taken pair by pair.
  std::string failure;
  // A failed run ends the loop after the current round, and its text then replaces every timed
  // figure, not just that of the case it came from.
  for (int i = 0; i < s.runs && failure.empty(); ++i) {
    for (auto& c : cases) {
      // The call, its floor and the QWK call, their order turned by one each round.
      for (int k = 0; k < 3; ++k) {
        // Round 0 runs 0, 1, 2 (door, floor, QWK), round 1 runs 1, 2, 0 and round 2 runs 2, 0, 1,
        // so no program always profits from the caches the one before it warmed.
        const int which = (k + i) % 3;
        if (which == 2 && !c.qwk) continue;
        const Sample& smp = which == 2 ? *c.qwk : c.smp;
        // Each run changes the system it works on, so it is put back before the start and outside
        // the timed part.
        smp.restore();
        const Outcome r = run(which == 0 ? c.door : which == 1 ? c.floor : c.qwk_door);
        if (r.exit_code != 1)
          failure = (which == 1 ? "a floor run" : "a pack call") +
                    std::string(" ended with code ") + std::to_string(r.exit_code);
        (which == 0 ? c.door_s : which == 1 ? c.floor_s : c.qwk_s).add(r);
      }
      // cat only reads the base, so it needs no restore.
      c.cat_s.add(run(c.cat));
      const bool empty_first = i % 2 == 0;
      (empty_first ? c.empty_s : c.true_s).add(run(empty_first ? empty : plain));
      (empty_first ? c.true_s : c.empty_s).add(run(empty_first ? plain : empty));
    }
  }
  // These point into cases, which must not grow from here on.
  const Case* at6000 = nullptr;
  const Case* at65535 = nullptr;
  for (const auto& c : cases) {
    Figure f = paired_timed(c.name,
                            "pack of " + std::to_string(c.packed) + " messages of " +
                                c.name.substr(4) + ", local SysOp call, against the floor program",
                            c.door_s, c.floor_s, "%.2fx the floor program");
    const Figure cat = paired("", "", "ms", 1000, c.door_s.cpu, c.cat_s.cpu, "");
    f.ratio_text +=
        cformat(" (cat of the base: %.2fx", cat.ratio) +
        cformat(", %.2f ms, for the record); ", cat.floor.median) + runtime_note(s, have_empty) +
        (have_empty ? cformat(": %.2fx, the least a C++ program can be", runtime_bound(c)) : "");
    f.has_goal = true;
    // The limit is looser for the shared runtime, whose start includes loading its libraries: 1.25
    // against 1.1.
    const double goal = s.static_build ? 1.1 : 1.25;
    f.goal = cformat("at most %.2fx the floor", goal);
    f.met = f.ratio <= goal;
    if (!failure.empty()) f = unavailable(f.key, f.title, failure);
    out.push_back(f);
    if (c.name == "pack6000") at6000 = &c;
    if (c.name == "pack65535") at65535 = &c;
  }
  // Compares the door with itself at about eleven times the messages. The floor's own ratio stands
  // beside it, to show how much of the growth the necessary reads and writes bring.
  if (at6000 && at65535 && failure.empty()) {
    Figure flat = paired_timed("pack_flat", "pack at 65535 against 6000 messages", at65535->door_s,
                               at6000->door_s, "%.2fx the pack at 6000");
    const Figure floor_flat =
        paired("", "", "ms", 1000, at65535->floor_s.cpu, at6000->floor_s.cpu, "");
    flat.ratio_text += cformat("; the floor program's own: %.2fx", floor_flat.ratio);
    flat.has_goal = true;
    flat.goal = "within 1.2x";
    flat.met = flat.ratio <= 1.2;
    out.push_back(flat);
  }

  // The QWK packet's pack, against the bundle's floor program of the same base: no floor of its
  // own writes QWK; the bundle's reads the same and writes more.
  const Case* q6000 = nullptr;
  const Case* q65535 = nullptr;
  for (const auto& c : cases) {
    const std::string key = "qwk" + c.name.substr(4);
    const std::string title = "QWK pack of " + c.name.substr(4) +
                              " messages, local SysOp call, against the bundle's floor program";
    if (!c.qwk) {
      out.push_back(unavailable(key, title, c.qwk_why));
      continue;
    }
    // Door, floor and QWK call ran once each in every round, so the two series pair up by round
    // although the QWK call worked on a system of its own.
    Figure f = paired_timed(key, title, c.qwk_s, c.floor_s, "%.2fx the bundle's floor program");
    const Figure bundle = paired("", "", "ms", 1000, c.qwk_s.cpu, c.door_s.cpu, "");
    f.ratio_text += cformat("; %.2fx the bundle's pack; ", bundle.ratio) +
                    runtime_note(s, have_empty) +
                    (have_empty ? cformat(": %.2fx", runtime_bound(c)) : "");
    f.has_goal = true;
    const double goal = s.static_build ? 1.1 : 1.25;
    f.goal = cformat("at most %.2fx the floor, as the bundle's", goal);
    f.met = f.ratio <= goal;
    if (!failure.empty()) f = unavailable(f.key, f.title, failure);
    out.push_back(f);
    if (c.name == "pack6000") q6000 = &c;
    if (c.name == "pack65535") q65535 = &c;
  }
  if (q6000 && q65535 && failure.empty()) {
    Figure flat = paired_timed("qwk_flat", "QWK pack at 65535 against 6000 messages", q65535->qwk_s,
                               q6000->qwk_s, "%.2fx the QWK pack at 6000");
    flat.has_goal = true;
    flat.goal = "within 1.2x";
    flat.met = flat.ratio <= 1.2;
    out.push_back(flat);
  }

  // Memory, at the exit of each call (ptrace's exit stop), with 50,000 door users beside.
  std::optional<Case> users;
  // Not added to cases: it has no timed runs and serves the memory figure alone. When it fails,
  // users stays empty and the reason is printed with that figure.
  const std::string users_why = prepare(s, {6000, 4000}, users, 50000);
  Figure mem, priv;
  mem.key = "memory";
  mem.title = "peak memory of the pack call, at every size, with 50000 door users and for QWK";
  priv.key = "private";
  priv.title = "private (written) memory of the pack call at its exit";
  mem.unit = "MiB";
  priv.unit = "KiB";
  std::vector<double> peaks, privs, medians;
  std::string per_case;
  // Runs one call several times, a third of the timed runs but at least three (30 runs give 10, 6
  // give 3). Every reading goes into peaks and privs, while medians gets one value per case. The
  // first run without a figure stops it with false.
  auto measure = [&](const Case& c, bool qwk) {
    std::vector<double> mine;
    for (int i = 0; i < std::max(3, s.runs / 3); ++i) {
      (qwk ? *c.qwk : c.smp).restore();
      const Memory m = memory_at_exit(qwk ? c.qwk_door : c.door);
      if (m.exit_code != 1 || m.peak_kib <= 0) return false;
      mine.push_back(static_cast<double>(m.peak_kib) / 1024);
      peaks.push_back(mine.back());
      privs.push_back(static_cast<double>(m.private_kib));
    }
    medians.push_back(spread(mine).median);
    per_case += cformat(" %.2f", medians.back()) + " (" + c.name.substr(4) + (qwk ? " QWK)" : ")");
    return true;
  };
  // Once one measurement has failed, the && keeps the remaining ones from running at all, as the
  // figure is lost anyway.
  bool ok = true;
  for (const auto& c : cases) ok = ok && measure(c, false);
  if (users) ok = ok && measure(*users, false);
  for (const auto& c : cases)
    if (c.qwk) ok = ok && measure(c, true);
  // The least a C++ program's peak can be: the floor program's, plus what the runtime itself
  // adds (an empty C++ program's peak less true's).
  auto peak_of = [&](const Child& c, const Sample* restored) {
    std::vector<double> p;
    for (int i = 0; i < 3; ++i) {
      if (restored) restored->restore();
      const Memory m = memory_at_exit(c);
      if (m.peak_kib > 0) p.push_back(static_cast<double>(m.peak_kib) / 1024);
    }
    return p.empty() ? 0.0 : spread(p).median;
  };
  std::vector<double> floor_peaks;
  for (const auto& c : cases) floor_peaks.push_back(peak_of(c.floor, &c.smp));
  const double floor_peak = *std::max_element(floor_peaks.begin(), floor_peaks.end());
  const double runtime_peak = have_empty ? peak_of(empty, nullptr) - peak_of(plain, nullptr) : 0;
  if (!ok || medians.empty()) {
    out.push_back(unavailable("memory", mem.title, "the exit stop gave no figure"));
  } else {
    mem.available = priv.available = true;
    mem.value = spread(peaks);
    // Flatness is judged on the medians, so one odd run does not decide it: 2.8 and 3.0 MiB give
    // 1.071, within the 1.10 allowed. The 3.5 MiB limit below is held against the highest single
    // reading instead.
    mem.ratio = *std::max_element(medians.begin(), medians.end()) /
                *std::min_element(medians.begin(), medians.end());
    mem.ratio_text =
        cformat("largest median %.3fx the smallest; medians MiB:", mem.ratio) + per_case +
        (users ? "" : "; 50000 users: " + users_why) +
        cformat("; the floor program's peak %.2f MiB, ", floor_peak) +
        cformat("the C++ runtime's own (an empty C++ program's less true's) %.2f MiB",
                runtime_peak) +
        cformat(": %.2f MiB, the least a C++ program can be", floor_peak + runtime_peak);
    mem.has_goal = priv.has_goal = true;
    mem.goal = "under 3.5 MiB, flat within 10%";
    // Without the case of 50000 users the goal counts as missed, even if all the other readings
    // are within it.
    mem.met = mem.value.max < 3.5 && mem.ratio <= 1.10 && users.has_value();
    out.push_back(mem);
    priv.value = spread(privs);
    priv.ratio = priv.value.median;
    priv.ratio_text = "Private_Dirty at the exit stop";
    priv.goal = "under 1 MiB";
    // These readings stay in KiB, so 1024 is the 1 MiB of the goal.
    priv.met = priv.value.max < 1024;
    out.push_back(priv);
  }

  // Instructions of the 60,000-message call.
  Figure ins;
  ins.key = "instructions";
  ins.title = "instructions per packed message (callgrind), 60000 messages";
  ins.unit = "instructions";
  const Case* big = nullptr;
  for (const auto& c : cases)
    if (c.name == "pack60000") big = &c;
  if (!big) {
    ins.reason = "no 60000-message case";
    out.push_back(ins);
    return out;
  }
  const std::string cg = s.work + "/callgrind.out";
  std::error_code ec;
  // An output left by an earlier run would otherwise be read as this one's if valgrind wrote none.
  fs::remove(cg, ec);
  big->smp.restore();
  // Copied from the door's call to keep its environment and directory; only the command and the
  // output files are replaced.
  Child vg = big->door;
  vg.argv = {"valgrind", "--tool=callgrind", "--callgrind-out-file=" + cg, s.bin + "/maildoor"};
  vg.stdout_path = s.work + "/callgrind.console";
  vg.stderr_path = s.work + "/callgrind.err";
  const Outcome r = run(vg);
  // valgrind hands on the exit code of the program it runs, so a finished pack shows as 1 here
  // too; a valgrind that did not start gives -1.
  if (r.exit_code != 1) {
    ins.reason = "valgrind did not run the call";
  } else {
    // The number is read from just after the colon, and if several lines match, the last one
    // counts.
    std::istringstream in(read_all(cg));
    double total = 0;
    for (std::string line; std::getline(in, line);)
      if (line.starts_with("totals:") || line.starts_with("summary:"))
        total = std::strtod(line.c_str() + line.find(':') + 1, nullptr);
    if (total <= 0) {
      ins.reason = "no totals in the callgrind output";
    } else {
      const double per = total / static_cast<double>(big->packed);
      ins.available = true;
      // One run gives one number, so median, minimum, maximum and both quartiles are all the same.
      // The ratio field carries the total count here.
      ins.value = {per, per, per, per, per};
      ins.ratio = total;
      ins.ratio_text =
          cformat("%.0f instructions for the whole call, start-up and scan included", total);
    }
  }
  out.push_back(ins);
  return out;
}

// Compares the wall time of one pack with that of sixteen started together. Processor time would
// not do, as it leaves out the waiting that running side by side causes.
Figure parallel_figure(const Settings& s) {
  const char* title = "sixteen doors packing at once (6000 messages each) against one";
  constexpr int kDoors = 16;
  std::vector<Case> cases;
  for (int i = 0; i < kDoors; ++i) {
    std::optional<Case> c;
    // Every door gets a system of its own, told apart by the suffix, so that they share the
    // machine but not their files. One that cannot be prepared gives up the whole figure.
    if (std::string why = prepare(s, {6000, 4000}, c, 0, "p" + std::to_string(i)); !why.empty())
      return unavailable("parallel", title, why);
    cases.push_back(std::move(*c));
  }
  std::vector<Child> doors, floors;
  for (const auto& c : cases) {
    doors.push_back(c.door);
    floors.push_back(c.floor);
  }
  auto restore_all = [&] {
    for (const auto& c : cases) c.smp.restore();
  };
  // Pairs of one alone and sixteen together, in turns; the floor program's pairs beside them
  // show what the machine itself allows.
  std::vector<double> one, all, floor_one, floor_all;
  std::string failure;
  for (int i = 0; i < s.runs && failure.empty(); ++i) {
    for (int k = 0; k < 4; ++k) {
      // Steps 0 to 3 are one door, all doors, one floor, all floors. Odd rounds run them
      // backwards, so neither side of a pair always goes first.
      const int step = (i % 2 == 0) ? k : 3 - k;
      const bool door = step < 2;
      restore_all();
      if (step % 2 == 0) {
        const Outcome r = run(door ? doors[0] : floors[0]);
        if (r.exit_code != 1) failure = "a pack ended with code " + std::to_string(r.exit_code);
        (door ? one : floor_one).push_back(r.seconds);
      } else {
        const Together t = run_together(door ? doors : floors);
        for (int code : t.exit_codes)
          if (code != 1) failure = "a pack ended with code " + std::to_string(code);
        (door ? all : floor_all).push_back(t.seconds);
      }
    }
  }
  if (!failure.empty()) return unavailable("parallel", title, failure);
  Figure f = paired("parallel", title, "ms", 1000, all, one,
                    "%.2fx one door's time (all sixteen started at once, until the last ends)");
  const Figure fl = paired("", "", "ms", 1000, floor_all, floor_one, "");
  f.ratio_text += cformat("; the floor program's sixteen at once: %.2fx its one", fl.ratio);
  f.has_goal = true;
  f.goal = "at most 2x one door";
  // With one door at 10 ms, the last of the sixteen may end up to 20 ms after the first start.
  f.met = f.ratio <= 2.0;
  return f;
}

}  // namespace bench
