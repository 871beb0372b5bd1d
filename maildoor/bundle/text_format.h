// printf-style formatting into a byte string, for the bundle's fixed line layouts.
#pragma once

#include <string>

namespace maildoor::bundle {

// The text that printf would write for this format; "%s" arguments stop at their first NUL, as
// the layouts' C strings do.
[[gnu::format(printf, 1, 2)]] std::string fmt(const char* format, ...);

}  // namespace maildoor::bundle
