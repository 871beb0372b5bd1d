// printf-style formatting for the door's texts, below both the bundle model and the call.
#pragma once

#include <string>

namespace maildoor {

// printf-style formatting into a string.
std::string cformat(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace maildoor
