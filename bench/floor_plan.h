// The pack's floor (omv-floor, floor.c): the plan it is handed, and the check that it writes what
// the door writes.
#pragma once

#include <map>
#include <string>

#include "bench/sample.h"

namespace bench {

// What a pack leaves behind: the bundle in OUT, the changed base and door user file, the log.
using Written = std::map<std::string, std::string>;
Written written(const Sample& smp);

// Writes the floor's plan for the call that `door` (taken right after a door's pack on `smp`)
// shows; empty on success, otherwise why it cannot be made.
std::string write_floor_plan(const Sample& smp, const Written& door, const std::string& path);

// Empty when the floor wrote the door's bytes, apart from the time at the head of the log line;
// otherwise which file differs.
std::string compare_written(const Written& door, const Written& floor);

}  // namespace bench
