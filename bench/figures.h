// The benchmark's figures, each a measurement set against a floor taken in the same run.
#pragma once

#include <string>
#include <vector>

#include "bench/measure.h"

namespace bench {

struct Settings {
  std::string bin;            // the built programs
  std::string work;           // scratch space for the sample systems
  int runs = 21;              // pairs of runs (the start-up figure takes ten times as many)
  std::string self;           // this program, for its add-user command
  bool static_build = false;  // the programs link the C++ runtime statically (goals differ)
};

struct Figure {
  std::string key;
  std::string title;
  bool available = false;
  std::string reason;  // why not available
  std::string unit;
  Spread value;
  Spread floor;      // the same work done by the plain tool, when the figure has one
  double ratio = 0;  // the median of the per-pair ratios value / floor, or as the figure says
  Spread ratios;     // the per-pair ratios, when the figure is taken in pairs
  std::string ratio_text;
  std::string goal;
  bool has_goal = false;
  bool met = false;
};

// Each returns its figures; a figure that cannot be taken says why instead.
// Pack time against the floor program at 600 to 65,535 messages, flatness, memory, instructions.
std::vector<Figure> pack_figures(const Settings& s);
// Sixteen doors packing at once against one.
Figure parallel_figure(const Settings& s);
Figure line_figure(const Settings& s);
// Adding a user at 10,000 and 50,000 door users against cp with the door's syncs.
std::vector<Figure> new_user_figures(const Settings& s);
Figure scanlet_figure(const Settings& s);
Figure startup_figure(const Settings& s);  // the door's start-up against that of true

// A figure taken in interleaved pairs (value_i, floor_i), in the floor's unit scaled by `scale`:
// its ratio is the median of value_i / floor_i; `ratio_fmt` shows it (one %.2f).
Figure paired(std::string key, std::string title, std::string unit, double scale,
              const std::vector<double>& value, const std::vector<double>& floor,
              const char* ratio_fmt);
// Times of interleaved pairs, on both clocks.
struct Timed {
  std::vector<double> wall, cpu;
  void add(const Outcome& o) {
    wall.push_back(o.seconds);
    cpu.push_back(o.cpu_seconds);
  }
};
// `paired` on the processor time (a loaded machine's waits for a processor left out), with the
// wall clock's ratio beside it; or the other way round when `wall_first` (for work that waits on
// the disk).
Figure paired_timed(std::string key, std::string title, const Timed& value, const Timed& floor,
                    const char* ratio_fmt, bool wall_first = false);
Figure unavailable(std::string key, std::string title, std::string reason);
std::string cformat(const char* fmt, double a);

// One line for the console.
std::string describe(const Figure& f);

}  // namespace bench
