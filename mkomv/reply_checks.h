// The checks a reply passes before it is posted, and the message it becomes: the area must be one
// the writer may write in, the From is the writer's own name whatever the reply says, privacy
// follows the area's kind, the text is cleaned of what only the BBS and the tosser may write,
// and echomail gets the tear and origin lines, netmail its address line.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "formats/bbs_config.h"
#include "formats/hudson.h"
#include "formats/posting_rules.h"
#include "maildoor/bbsdata/area_table.h"
#include "maildoor/bbsdata/posting_rules.h"
#include "mkomv/hudson_poster.h"
#include "mkomv/rep_packet.h"

namespace mkomv {

// The longest text a reply may have, in bytes (some 250 text blocks).
inline constexpr size_t kMaxTextBytes = 64000;

struct Board {
  std::string caller_name;  // from the drop file
  std::string bbs_name;     // the origin line where the area has none
  maildoor::bbsdata::AreaTable areas;
  maildoor::bbsdata::PostingRulesTable rules;
  formats::WriterRecord writer;
  std::vector<formats::FidoAddress> addresses;  // main address first, then the AKAs
  std::string tear;                             // the tear line's program and version
};

struct Posting {
  formats::HudsonHeader header;  // number and blocks left to the poster
  std::string text;              // CR ending each line
  ExportList list = ExportList::none;
  uint64_t digest = 0;
  std::string area_tag;
};

// The message `r` becomes, or why it is refused; `date` "MM-DD-YY" and `time` "HH:MM" now.
std::expected<Posting, std::string> check_reply(const Reply& r, const Board& b,
                                                const std::string& date, const std::string& time);

// The text lines as they may be posted: ^A lines left out, other control characters removed,
// and the lines a tosser acts on (AREA:, SEEN-BY:, a tear or an origin line) made harmless.
std::vector<std::string> clean_lines(const std::vector<std::string>& lines);

}  // namespace mkomv
