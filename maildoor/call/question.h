// The one way a screen asks the caller for a key: the keys that answer, what Ctrl-C does and
// what every other key gets.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace maildoor {

struct Caller;

inline constexpr uint8_t kCtrlC = 3;

struct KeyQuestion {
  // The keys that answer it, upper case (keys are read upper-cased); none: any key answers.
  std::string_view keys;
  bool ctrl_c_ends = false;  // Ctrl-C ends the call at once with 255
  bool bell = true;          // every other key rings the bell; without it, it is passed over
};

// Reads keys until one of `q.keys` comes and returns it; `other`, when given, hears every
// other key before its bell (a help text, the question asked again).
uint8_t ask_key(Caller& caller, const KeyQuestion& q,
                const std::function<void(uint8_t)>& other = nullptr);

}  // namespace maildoor
