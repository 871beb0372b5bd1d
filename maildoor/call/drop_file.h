// The drop file DORINFO1.DEF: who the caller is and how the caller is connected.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "maildoor/bbsdata/drop_file.h"
#include "maildoor/bbsdata/drop_files.h"
#include "maildoor/call/call_info.h"

namespace maildoor {

using bbsdata::DropFile;
using bbsdata::DropFileError;
using bbsdata::full_name;
using bbsdata::kLineChunk;
using bbsdata::kNameLimit;
using bbsdata::name_from_line;
using bbsdata::parse_drop_file;

// Fills the caller's and the SysOp's fields of `call` that the drop file `sets` (DropField bits);
// a speed of 0 makes a local call whatever the port line says.
void apply_drop_file(const DropFile& drop, CallFacts& call,
                     uint32_t sets = bbsdata::kDropAllFields);

}  // namespace maildoor
