/*
 * Makes a believable Hudson message base in memory from a seed, then turns it into the three files
 * of the base. The longer make_messages draws areas, names, threads and texts from one random
 * generator, so an added or dropped draw shifts everything drawn after it. While it builds, it
 * counts text blocks, because start blocks are 16-bit and the whole base has to stay addressable.
 * hudson_base does no writing itself: it returns a closure that owns the messages and lays out
 * texts, headers and index entries side by side when the system is written.
 */
#include "tools/sample_messages.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <string_view>

#include "formats/hudson.h"
#include "platform/files/dos_file.h"

namespace sample {
namespace {

using formats::kHudsonHeaderSize;
using formats::kHudsonTextBlockSize;
using formats::kHudsonToIndexSize;

// A Hudson text block is a Pascal string: its length byte leaves 255 of the 256 bytes for text.
constexpr size_t kBlockText = kHudsonTextBlockSize - 1;  // text bytes in one block
constexpr uint64_t kMaxBlocks = 65536;                   // start_block is 16-bit

constexpr std::array<std::string_view, 14> kFirst = {"John", "Mary", "Peter", "Anne", "Karl",
                                                     "Ilse", "Tom",  "Rita",  "Hugo", "Vera",
                                                     "Olaf", "Nina", "Gus",   "Lena"};
constexpr std::array<std::string_view, 14> kLast = {"Smith",  "Jones", "Berg",   "Novak", "Moreau",
                                                    "Costa",  "Lund",  "Weber",  "Price", "Dahl",
                                                    "Keller", "Ruiz",  "Okafor", "Brandt"};
constexpr std::array<std::string_view, 16> kSubjects = {
    "Hello everybody",
    "Modem trouble",
    "Looking for a good terminal program",
    "FOR SALE: 2400 baud modem",
    "Tonight's chat",
    "Which offline reader do you use?",
    "Hard disk crashed again",
    "Meeting on Saturday",
    "New nodelist",
    "Help with batch files",
    "Best games of the year",
    "Upload ratio",
    "Sysop wanted for the echo",
    "Pascal or C?",
    "",
    "The very long subject line that goes on past the field of the bundle",
};
constexpr std::array<std::string_view, 12> kSentences = {
    "I have been looking at this for a while now.",
    "Does anybody here know how to fix it?",
    "Thanks for all the answers so far.",
    "My system runs fine since I changed the cable.",
    "The new version is on the board in the uploads area.",
    "Call me on the voice line if you want.",
    "We will see at the next meeting.",
    "It works with DOS 5 but not with DOS 3.3.",
    "That is what the manual says, anyway.",
    "Keep the messages coming!",
    "I disagree, but I see your point.",
    "See you on the echo.",
};

std::string person(std::mt19937& rng) {
  return std::string(kFirst[rng() % kFirst.size()]) + " " +
         std::string(kLast[rng() % kLast.size()]);
}

std::string address_text(const formats::FidoAddress& a) {
  return std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node);
}

std::string hex8(uint32_t v) {
  // Eight hex digits and the terminating NUL.
  char buf[9];
  std::snprintf(buf, sizeof buf, "%08x", v);
  return buf;
}

// mm-dd-93 for a message `i` of `count`: the dates rise through the year with the numbers.
std::string date_of(int i, int count) {
  static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Since i is below count, the day index runs from 0 to at most 363, so the month loop below
  // stops inside kDays. Message 24 of 48 gives day 182; taking off January to June leaves 1 in
  // month index 6, which prints as 07-02-93. The max keeps a count of zero from dividing by zero.
  int day = static_cast<int>(static_cast<int64_t>(i) * 364 / std::max(count, 1));
  int month = 0;
  while (day >= kDays[static_cast<size_t>(month)]) day -= kDays[static_cast<size_t>(month++)];
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d-%02d-93", month + 1, day + 1);
  return buf;
}

std::string time_of(std::mt19937& rng) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02u:%02u", static_cast<unsigned>(rng() % 24),
                static_cast<unsigned>(rng() % 60));
  return buf;
}

// One paragraph of `sentences` sentences, as one line of the text (the reader wraps it).
std::string paragraph(std::mt19937& rng, int sentences) {
  std::string p;
  for (int k = 0; k < sentences; ++k) {
    if (!p.empty()) p += ' ';
    p += kSentences[rng() % kSentences.size()];
  }
  return p;
}

// Cuts a one-block text at its last line end that fits, so that it keeps to one block.
void fit_one_block(std::string& text) {
  if (text.size() <= kBlockText) return;
  // The search starts at the last byte that fits, and the line end itself is kept. With line ends
  // at 240 and 280 in a text of 300 bytes, the cut is at 240 and 241 bytes remain. Without a line
  // end in reach the text is cut hard at the block size.
  size_t cut = text.rfind('\r', kBlockText - 1);
  text.resize(cut == std::string::npos ? kBlockText : cut + 1);
}

// Rounds up: 255 bytes take one block, 256 take two, and an empty text takes none.
uint64_t blocks_of(const std::string& text) { return (text.size() + kBlockText - 1) / kBlockText; }

}  // namespace

std::vector<sample::HudsonMessage> make_messages(uint32_t seed, const System& sys) {
  // Eight per area is an average, as the area of each message is drawn at random.
  return make_messages(seed, sys, 8 * static_cast<int>(sys.areas.size()));
}

std::vector<sample::HudsonMessage> make_messages(uint32_t seed, const System& sys, int count) {
  // The changed seed gives this generator another sequence than the one make_system draws from the
  // plain seed.
  std::mt19937 rng(seed ^ 0x5A17u);
  // Numbers start at 1 and are 16-bit, so the clamp keeps i + 1 from wrapping; a negative count
  // gives no messages.
  count = std::clamp(count, 0, kMaxMessages);
  std::vector<sample::HudsonMessage> out;
  if (sys.areas.empty()) return out;
  out.reserve(static_cast<size_t>(count));
  // A caller index outside the user list gives an empty name, which switches off the mail from and
  // to the caller below.
  const std::string caller = sys.caller < sys.users.size() ? sys.users[sys.caller].name : "";
  const std::string here = address_text(sys.address);
  // Recent messages of each area, for the reply threads.
  std::vector<std::vector<size_t>> recent(201);
  uint64_t blocks = 0;

  for (int i = 0; i < count; ++i) {
    const auto number = static_cast<uint16_t>(i + 1);
    const Area& area = sys.areas[rng() % sys.areas.size()];
    const bool netmail = area.number == sys.netmail_board;
    sample::HudsonMessage m;
    m.number = number;
    m.area = static_cast<uint8_t>(area.number);
    m.date = date_of(i, count);
    m.time = time_of(rng);
    m.from = rng() % 25 == 0 && !caller.empty() ? caller : person(rng);
    const uint32_t to_pick = rng() % 8;
    // One message in eight goes to the caller, and so does the last one, unless the reply step
    // below readdresses it. NetMail otherwise needs a named person; in echomail two of the other
    // seven picks name one and the rest go to All.
    if ((to_pick == 0 || i + 1 == count) && !caller.empty())
      m.to = caller;
    else if (netmail || to_pick < 3)
      m.to = person(rng);
    else
      m.to = "All";
    if (netmail || rng() % 15 == 0) m.attr |= formats::kHudsonPrivate;
    if (rng() % 50 == 0) m.attr |= formats::kHudsonDeleted;
    m.subject = std::string(kSubjects[rng() % kSubjects.size()]);

    std::string text;
    if (netmail) {
      // From another zone now and then, as the INTL line says.
      formats::FidoAddress from{static_cast<uint16_t>(1 + rng() % 4),
                                static_cast<uint16_t>(100 + rng() % 400),
                                static_cast<uint16_t>(1 + rng() % 60)};
      m.orig_zone = static_cast<uint8_t>(from.zone);
      m.orig_net = static_cast<int16_t>(from.net);
      m.orig_node = static_cast<int16_t>(from.node);
      m.dest_zone = static_cast<uint8_t>(sys.address.zone);
      m.dest_net = static_cast<int16_t>(sys.address.net);
      m.dest_node = static_cast<int16_t>(sys.address.node);
      // Control lines start with byte 1 and end with a carriage return. INTL names the destination
      // before the origin.
      text += "\x01INTL " + here + " " + address_text(from) + "\r";
      text += "\x01MSGID: " + address_text(from) + " " + hex8(static_cast<uint32_t>(rng())) + "\r";
      text += "\x01PID: Sample Mailer 1.0\r";
    } else {
      m.orig_zone = static_cast<uint8_t>(sys.address.zone);
      m.orig_net = static_cast<int16_t>(sys.address.net);
      m.orig_node = static_cast<int16_t>(sys.address.node);
      text += "\x01MSGID: " + here + " " + hex8(static_cast<uint32_t>(rng())) + "\r";
      auto& mine = recent[static_cast<size_t>(area.number)];
      if (!mine.empty() && rng() % 4 == 0) {
        // The list holds indexes into out, not pointers. This reference is used up before the
        // push_back at the end of the loop.
        sample::HudsonMessage& parent = out[mine[rng() % mine.size()]];
        m.reply_to = *parent.number;
        // Only the first reply is linked from the parent; later ones point back to it through
        // reply_to alone.
        if (parent.next_reply == 0) parent.next_reply = number;
        m.subject = "Re: " + parent.subject;
        m.to = parent.from;
        text += "\x01REPLY: " + here + " " + hex8(static_cast<uint32_t>(rng())) + "\r";
      }
    }
    // Greets by first name, so it has to follow the reply step, which may change the recipient.
    // All has no blank, and substr then takes the whole word.
    text += "Hello " + m.to.substr(0, m.to.find(' ')) + ",\r\r";

    // A long text is budgeted at five blocks and every later message at one. With 65535 messages
    // the first check is 0 + 5 + 65534 = 65539, over the limit, so such a base gets no long texts.
    const int remaining = count - i - 1;
    const bool long_text =
        rng() % 50 == 0 && blocks + 5 + static_cast<uint64_t>(remaining) <= kMaxBlocks;
    const uint32_t shape = rng() % 12;
    if (long_text) {
      for (int p = 0; p < 6; ++p) text += paragraph(rng, 3) + "\r\r";
    } else if (shape == 0) {
      // A line of more than 80 characters with blanks, to be wrapped, with a soft break in it.
      text += paragraph(rng, 1) + " \x8D" + paragraph(rng, 1) + "\r";
    } else if (shape == 1) {
      text += std::string(100, static_cast<char>('a' + rng() % 26)) + "\r";  // no blank at all
    } else if (shape == 2) {
      text += paragraph(rng, 1) + "\r\n" + paragraph(rng, 1) + "\r\n";  // LFs the reader drops
    } else {
      text += paragraph(rng, 1) + "\r";
    }
    text += netmail ? "Regards,\r" + m.from + "\r"
                    : "--- Sample Editor\r * Origin: " + sys.bbs_name + " (" + here + ")\r";
    // Holds short texts to the single block that the budget above reserves for them.
    if (!long_text) fit_one_block(text);
    m.text = std::move(text);
    blocks += blocks_of(m.text);

    if (!netmail) {
      auto& mine = recent[static_cast<size_t>(area.number)];
      // The index this message is about to get in out. NetMail stays out of the reply threads.
      mine.push_back(out.size());
      // Replies pick among the eight latest messages of the area.
      if (mine.size() > 8) mine.erase(mine.begin());
    }
    out.push_back(std::move(m));
  }
  return out;
}

ExtraWriter hudson_base(std::vector<sample::HudsonMessage> messages) {
  return [messages = std::move(messages)](const System&,
                                          const Layout& l) -> std::expected<void, std::string> {
    std::vector<std::byte> headers, texts, to_index;
    headers.reserve(messages.size() * kHudsonHeaderSize);
    to_index.reserve(messages.size() * kHudsonToIndexSize);
    uint16_t number = 0;
    uint64_t block = 0;
    for (const auto& m : messages) {
      // A message without a number follows the one before it, starting at 1.
      number = m.number ? *m.number : static_cast<uint16_t>(number + 1);
      const uint64_t count = blocks_of(m.text);
      // Both values go into 16-bit header fields below, so they are checked before the casts.
      if (block > UINT16_MAX || count > UINT16_MAX)
        return std::unexpected("too much text for a Hudson base in " + l.msgbase);
      auto text = sample::hudson_text_blocks(m);
      texts.insert(texts.end(), text.begin(), text.end());
      sample::HudsonPlacement at;
      at.number = number;
      // The start block is the sum of the counts before it: texts of 1, 5 and 1 blocks start at 0,
      // 1 and 6.
      at.start_block = static_cast<uint16_t>(block);
      at.block_count = static_cast<uint16_t>(count);
      auto header = sample::hudson_header(m, at);
      headers.insert(headers.end(), header.begin(), header.end());
      auto entry = sample::hudson_to_index_entry(m);
      to_index.insert(to_index.end(), entry.begin(), entry.end());
      block += count;
    }
    // The headers go last, so when the texts or the index cannot be written, no new headers are
    // written that refer to them.
    for (const auto& [name, data] :
         {std::pair{"/MSGTXT.BBS", &texts}, std::pair{"/MSGTOIDX.BBS", &to_index},
          std::pair{"/MSGHDR.BBS", &headers}}) {
      if (!platform::write_file_atomic(l.msgbase + name, *data))
        return std::unexpected("cannot write the message base in " + l.msgbase);
    }
    return {};
  };
}

}  // namespace sample
