#include "platform/line/line_telnet.h"

#include <libtelnet.h>

#include <string>
#include <type_traits>

#ifdef OMV_TELNET_SONAME
#include <dlfcn.h>
#endif

namespace platform {

namespace {

// The functions of libtelnet the codec calls, or none, with the reason, when it cannot be had.
struct TelnetLibrary {
  decltype(&::telnet_init) init = nullptr;
  decltype(&::telnet_free) free = nullptr;
  decltype(&::telnet_negotiate) negotiate = nullptr;
  decltype(&::telnet_recv) recv = nullptr;
  decltype(&::telnet_send) send = nullptr;
  std::string fault;
};

#ifdef OMV_TELNET_SONAME
// Opened by the first telnet line instead of linked: a call on any other line then neither maps
// the library nor the zlib it brings, nor pays for their relocation at start-up.
TelnetLibrary open_telnet_library() {
  TelnetLibrary lib;
  void* handle = dlopen(OMV_TELNET_SONAME, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    lib.fault = dlerror();
    return lib;
  }
  bool whole = true;
  auto take = [&](auto& function, const char* name) {
    // A symbol's address comes back as data; POSIX makes it callable as what it names.
    function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(handle, name));
    whole = whole && function != nullptr;
  };
  take(lib.init, "telnet_init");
  take(lib.free, "telnet_free");
  take(lib.negotiate, "telnet_negotiate");
  take(lib.recv, "telnet_recv");
  take(lib.send, "telnet_send");
  if (!whole) {
    lib = TelnetLibrary{};
    lib.fault = std::string(OMV_TELNET_SONAME) + ": not the telnet library the door was built for";
  }
  return lib;
}
#else
TelnetLibrary open_telnet_library() {
  return {&::telnet_init, &::telnet_free, &::telnet_negotiate, &::telnet_recv, &::telnet_send, {}};
}
#endif

const TelnetLibrary& telnet_library() {
  static const TelnetLibrary lib = open_telnet_library();
  return lib;
}

// What the door agrees to: binary both ways, its own echo, no go-aheads either way.
const telnet_telopt_t kOptions[] = {
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};

constexpr int kPumpRounds = 16;  // reads one peek() makes through pure negotiation

// The caller's keys the door holds, as a modem's receive buffer does; what arrives while it is
// full is dropped. What one pump reads in all is bounded too, so a flood cannot hold the door.
constexpr size_t kInputLimit = 4096;
constexpr size_t kPumpPiece = 4096;
constexpr int kPumpPieces = 1024;

// The longest subnegotiation passed on whole: well below the library's own buffer, which on
// overflow would go back to data in the middle of it.
constexpr size_t kSubnegotiationLimit = 4096;

constexpr char kIac = '\xff';
constexpr char kSb = '\xfa';
constexpr char kSe = '\xf0';

bool takes_option(char command) {
  auto c = static_cast<unsigned char>(command);
  return c >= 0xfb && c <= 0xfe;  // WILL, WONT, DO, DONT
}

}  // namespace

TelnetCodec::TelnetCodec() = default;

TelnetCodec::~TelnetCodec() {
  if (telnet_) telnet_library().free(telnet_);
}

bool TelnetCodec::open() {
  if (!tried_) {
    tried_ = true;
    if (const auto& lib = telnet_library(); lib.init)
      telnet_ = lib.init(kOptions, &TelnetCodec::on_event, 0, this);
  }
  return telnet_ != nullptr;
}

std::string TelnetCodec::fault() {
  if (open()) return {};
  const std::string& why = telnet_library().fault;
  return "the telnet library: " + (why.empty() ? std::string("cannot start") : why);
}

void TelnetCodec::start() {
  if (!open()) return;
  const auto negotiate = telnet_library().negotiate;
  negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_BINARY);
  negotiate(telnet_, TELNET_DO, TELNET_TELOPT_BINARY);
  negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_ECHO);
  negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_SGA);
  negotiate(telnet_, TELNET_DO, TELNET_TELOPT_SGA);
}

void TelnetCodec::receive(std::string_view raw) {
  if (raw.empty() || !open()) return;
  std::string cut = cut_long_subnegotiations(raw);
  if (!cut.empty()) telnet_library().recv(telnet_, cut.data(), cut.size());
}

std::string TelnetCodec::cut_long_subnegotiations(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (char c : raw) {
    bool dropping = sb_length_ > kSubnegotiationLimit;
    switch (scan_) {
      case Scan::Data:
        if (c == kIac) scan_ = Scan::Iac;
        break;
      case Scan::Iac:
        scan_ = c == kSb ? Scan::SbOption : takes_option(c) ? Scan::Option : Scan::Data;
        sb_length_ = 0;
        break;
      case Scan::Option:
        scan_ = Scan::Data;
        break;
      case Scan::SbOption:
        scan_ = Scan::Sb;
        break;
      case Scan::Sb:
        if (c == kIac) {
          scan_ = Scan::SbIac;
          if (dropping) continue;  // held until the next byte says what it begins
        } else if (++sb_length_ > kSubnegotiationLimit) {
          continue;
        }
        break;
      case Scan::SbIac:
        if (c == kIac) {  // a doubled 0xFF is one byte of the subnegotiation
          scan_ = Scan::Sb;
          ++sb_length_;
          if (dropping) continue;
          break;
        }
        // SE ends it; any other command ends it too, as the library reads it.
        if (dropping) out.push_back(kIac);
        scan_ = c == kSe ? Scan::Data : Scan::Iac;
        if (scan_ == Scan::Iac) {
          scan_ = c == kSb ? Scan::SbOption : takes_option(c) ? Scan::Option : Scan::Data;
          sb_length_ = 0;
        }
        break;
    }
    out.push_back(c);
  }
  return out;
}

void TelnetCodec::send(std::string_view data) {
  if (!data.empty() && open()) telnet_library().send(telnet_, data.data(), data.size());
}

void TelnetCodec::on_event(telnet_t*, telnet_event_t* ev, void* self) {
  auto* codec = static_cast<TelnetCodec*>(self);
  switch (ev->type) {
    case TELNET_EV_DATA:
      codec->on_data(ev->data.buffer, ev->data.size);
      break;
    case TELNET_EV_SEND:
      codec->wire_.append(ev->data.buffer, ev->data.size);
      break;
    case TELNET_EV_WILL:
      if (ev->neg.telopt == TELNET_TELOPT_BINARY) codec->caller_binary_ = true;
      break;
    case TELNET_EV_WONT:
      if (ev->neg.telopt == TELNET_TELOPT_BINARY) codec->caller_binary_ = false;
      break;
    default:
      // Other commands, subnegotiations and a peer's protocol errors carry no data.
      break;
  }
}

void TelnetCodec::on_data(const char* bytes, size_t size) {
  bool fold = fold_binary_cr_ || !caller_binary_;
  for (size_t i = 0; i < size; ++i) {
    char c = bytes[i];
    bool pair_end = after_cr_ && (c == '\0' || c == '\n');
    after_cr_ = c == '\r';
    if (pair_end && fold) continue;
    data_.push_back(c);
  }
}

TelnetLine::TelnetLine(int fd, int stall_limit_ms)
    : fd_(fd), raw_("telnet:" + std::to_string(fd), fd, fd, false, stall_limit_ms) {}

bool TelnetLine::take() {
  fault_ = codec_.fault();
  if (!fault_.empty()) return false;
  if (!raw_.take()) return false;
  if (!started_) {
    started_ = true;
    codec_.start();
    queue_wire(codec_.wire());
    codec_.wire().clear();
    raw_.flush();
  }
  return raw_.carrier();
}

void TelnetLine::queue_wire(std::string_view raw) {
  size_t written = given_ - raw_.queued();
  while (!pieces_.empty() && pieces_.front().end <= written) pieces_.pop_front();
  if (raw.size() > 1) pieces_.push_back({given_, given_ + raw.size(), std::string(raw)});
  for (char c : raw) {
    raw_.send(static_cast<std::byte>(c));
    ++given_;
  }
}

bool TelnetLine::send(std::byte c) {
  char byte = static_cast<char>(c);
  codec_.send(std::string_view(&byte, 1));
  queue_wire(codec_.wire());
  codec_.wire().clear();
  return raw_.carrier();
}

bool TelnetLine::pump_input() {
  bool came = false;
  std::string& data = codec_.data();
  for (int piece = 0; piece < kPumpPieces; ++piece) {
    raw_piece_.clear();
    while (raw_piece_.size() < kPumpPiece && raw_.peek())
      raw_piece_.push_back(static_cast<char>(raw_.receive()));
    if (raw_piece_.empty()) break;
    came = true;
    // Every piece goes through the codec, so commands are still answered while keys drop.
    codec_.receive(raw_piece_);
    if (data.size() - data_pos_ > kInputLimit) data.resize(data_pos_ + kInputLimit);
  }
  if (!codec_.wire().empty()) {
    // A caller may wait on an answer before it sends more, so answers go out at once.
    queue_wire(codec_.wire());
    codec_.wire().clear();
    raw_.flush();
  }
  return came;
}

std::optional<std::byte> TelnetLine::peek() {
  std::string& data = codec_.data();
  for (int i = 0; i < kPumpRounds && data_pos_ >= data.size(); ++i) {
    data.erase(0, data_pos_);
    data_pos_ = 0;
    if (!pump_input()) break;
  }
  if (data_pos_ >= data.size()) return std::nullopt;
  return static_cast<std::byte>(data[data_pos_]);
}

std::byte TelnetLine::receive() {
  auto c = peek();
  if (!c) return std::byte{0};
  ++data_pos_;
  return *c;
}

void TelnetLine::purge_input() {
  // What has arrived still goes through the codec, so no command is cut and every
  // negotiation is answered; only the data is dropped.
  for (int i = 0; i < kPumpRounds && pump_input(); ++i) {
  }
  codec_.data().clear();
  data_pos_ = 0;
}

void TelnetLine::purge_output() {
  size_t written = given_ - raw_.queued();
  raw_.purge_output();
  std::string tail;
  for (const Piece& p : pieces_) {
    if (p.begin < written && written < p.end) tail = p.bytes.substr(written - p.begin);
  }
  pieces_.clear();
  given_ = written;
  // A doubled 0xFF or a command half gone is finished, or the caller would misread what follows.
  if (!tail.empty()) queue_wire(tail);
}

std::string TelnetLine::take_pending_input() {
  for (int i = 0; i < kPumpRounds && pump_input(); ++i) {
  }
  std::string pending = codec_.data().substr(data_pos_);
  codec_.data().clear();
  data_pos_ = 0;
  return pending;
}

}  // namespace platform
