/*
 * Looks up a month's name, taking table entry 0 for numbers outside 1 to 12.
 */
#include "formats/dates.h"

namespace formats {

std::string_view month_name(int month) {
  return kMonthNames[(month >= 1 && month <= 12) ? static_cast<size_t>(month) : 0];
}

}  // namespace formats
