// The benchmark's figures, each a measurement set against a floor taken in the same run.
#pragma once

#include <string>
#include <vector>

#include "bench/measure.h"

namespace bench {

struct Settings {
  std::string bin;   // the built programs
  std::string work;  // scratch space for the sample systems
  int runs = 5;
  std::string self;  // this program, for its add-user command
};

struct Figure {
  std::string key;
  std::string title;
  bool available = false;
  std::string reason;  // why not available
  std::string unit;
  Spread value;
  Spread floor;      // the same work done by the plain tool, when the figure has one
  double ratio = 0;  // value / floor, or as the figure says
  std::string ratio_text;
  std::string goal;
  bool has_goal = false;
  bool met = false;
};

// Each returns its figures; a figure that cannot be taken says why instead.
// Pack time at 60,000 and 6,000 messages, memory, instructions.
std::vector<Figure> pack_figures(const Settings& s);
Figure line_figure(const Settings& s);
Figure new_user_figure(const Settings& s);
Figure scanlet_figure(const Settings& s);
Figure startup_figure(const Settings& s);  // the door's start-up against that of true

// One line for the console.
std::string describe(const Figure& f);

}  // namespace bench
