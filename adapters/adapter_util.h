// What the adapters share beyond the DOS files and programs of platform/.
#pragma once

#include <string>
#include <string_view>

namespace adapters {

// True when `a` and `b` are equal without regard to ASCII case.
bool same_word(std::string_view a, std::string_view b);

// A file name as the SysOp's screen and log may show it: control characters (C0, DEL and the
// C1 range, which a terminal would act upon) as "?".
std::string shown_name(std::string_view name);

}  // namespace adapters
