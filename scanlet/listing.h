// The packet listing: every packet of the directory, header by header and message by message.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include "scanlet/source.h"
#include "scanlet/terminal.h"

namespace scanlet {

// Exit codes of the lister.
inline constexpr int kExitDone = 0;
inline constexpr int kExitEofInDate = 11;
inline constexpr int kExitEofInTo = 22;
inline constexpr int kExitEofInFrom = 33;
inline constexpr int kExitEofInSubject = 44;
inline constexpr int kExitCtrlC = 255;

// Shows the banner and lists every "*.pkt" file, then every "*.?ut" file; returns the exit code.
int run_scanlet(Terminal& term, PacketSource& source);

// Lists one packet file's content; returns an exit code when the program must end there.
std::optional<int> list_packet(Terminal& term, std::span<const std::byte> data);

}  // namespace scanlet
