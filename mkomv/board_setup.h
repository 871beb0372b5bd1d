// Finding the caller and the board as the door does, from the files the BBS left in the node's
// directory: the drop file, the exit information, the BBS configuration with its areas and
// users, the door's setup file, the message base and the upload directory.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "maildoor/bbsdata/bbs_system.h"
#include "maildoor/bbsdata/log_line.h"
#include "maildoor/bbsdata/setup_file.h"
#include "mkomv/reply_checks.h"
#include "platform/files/dos_paths.h"

namespace mkomv {

struct BoardSetup {
  Board board;
  maildoor::bbsdata::SetupSettings settings;
  std::string header_path;  // host path of MSGHDR.BBS
  std::string upload_dir;   // host path; empty when the directory does not exist
  std::string upload_dos;   // as the setup names it
  std::string log_path;     // host path of the system log; empty when it has no place
  maildoor::bbsdata::LogLayout log_layout = maildoor::bbsdata::LogLayout::A;
  std::string tag;         // KVN, MVN or DVN: the flavour the log lines are written under
  int64_t call_start = 0;  // when the BBS wrote DORINFO1.DEF for this call
};

// Everything from the BBS's files in `paths`' current directory; why it cannot, else.
std::expected<BoardSetup, std::string> load_board(const platform::DosPaths& paths);

// The reply packets of the upload directory: files named BBSID.REP for this board, matched without
// regard to case, in byte order, that arrived since the call began. A packet that was there
// before it is an earlier caller's and is never posted under this caller's name. `others` gets
// those, the reply mailbags of the door's own reader (*.?XR) and the packets of other boards,
// each with why it is left as it is.
std::vector<std::string> waiting_packets(const BoardSetup& b, std::vector<std::string>& others);

}  // namespace mkomv
