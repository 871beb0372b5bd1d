// What the adapters share beyond the DOS files and programs of platform/.
#pragma once

#include <string>
#include <string_view>

#include "platform/files/dos_paths.h"

namespace adapters {

// True when `a` and `b` are equal without regard to ASCII case.
bool same_word(std::string_view a, std::string_view b);

using platform::shown_name;

}  // namespace adapters
