// The stand-in reply importer: it reports the reply mailbags waiting in the upload directory.
#pragma once

#include <string>
#include <string_view>

#include "platform/dosfiles.h"

namespace adapters {

// The upload directory when MKOMV_INDIR does not name one: the door's own default.
inline constexpr std::string_view kDefaultInDir = "\\DVN";

// The report on the mailbags (*.?XR and *.REP, without regard to case) in the DOS directory
// `dos_dir`, one line each with its size, or a line saying there are none.
std::string mailbag_report(std::string_view dos_dir, const platform::DosPaths& paths);

}  // namespace adapters
