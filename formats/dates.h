// The three-letter month names of log lines, bundle files and the timestamp line.
#pragma once

#include <array>
#include <string_view>

namespace formats {

// Index 0 is the placeholder for a month that is not 1..12.
inline constexpr std::array<std::string_view, 13> kMonthNames = {
    "?!?", "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The name of month 1..12; "?!?" for any other number.
std::string_view month_name(int month);

}  // namespace formats
