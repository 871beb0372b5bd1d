#include "tools/sample_messages.h"

#include <random>

namespace sample {

std::vector<bundle::HudsonMessage> make_messages(uint32_t seed, const System& sys) {
  std::mt19937 rng(seed ^ 0x5A17u);
  std::string caller = sys.caller < sys.users.size() ? sys.users[sys.caller].name : "";
  std::vector<bundle::HudsonMessage> out;
  for (const auto& area : sys.areas) {
    int count = 2 + static_cast<int>(rng() % 4);
    for (int i = 0; i < count; ++i) {
      bundle::HudsonMessage m;
      m.area = static_cast<uint8_t>(area.number);
      const auto& from = sys.users[rng() % sys.users.size()].name;
      m.from = from;
      m.to = (rng() % 3 == 0 && !caller.empty()) ? caller : "All";
      m.subject = "Sample message " + std::to_string(out.size() + 1);
      m.date = "0" + std::to_string(1 + rng() % 9) + "-1" + std::to_string(rng() % 10) + "-93";
      m.text = "Hello " + m.to + ",\r\rThis is message " + std::to_string(out.size() + 1) + " in " +
               area.name + ".\r\r--- " + from + "\r";
      out.push_back(std::move(m));
    }
  }
  return out;
}

ExtraWriter hudson_base(std::vector<bundle::HudsonMessage> messages) {
  return [messages = std::move(messages)](const System&,
                                          const Layout& l) -> std::expected<void, std::string> {
    bundle::HudsonBaseWriter w(l.msgbase);
    for (const auto& m : messages)
      if (!w.add(m)) return std::unexpected("cannot write the message base in " + l.msgbase);
    return {};
  };
}

}  // namespace sample
