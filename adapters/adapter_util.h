// What the adapters share beyond the DOS files and programs of platform/.
#pragma once

#include <string_view>

namespace adapters {

// True when `a` and `b` are equal without regard to ASCII case.
bool same_word(std::string_view a, std::string_view b);

}  // namespace adapters
