// Names of parameterised test cases made from their labels, so that `ctest -N` reads as words
// instead of the bytes of each case.
#pragma once

#include <cctype>
#include <cstddef>
#include <string>
#include <string_view>

namespace platform::testing {

// The case's index, then `label` with every character a test name may not hold turned into
// '_'; the index keeps two cases with the same label apart.
inline std::string case_name(size_t index, std::string_view label) {
  std::string name = std::to_string(index) + "_";
  for (char c : label) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

// A name generator for INSTANTIATE_TEST_SUITE_P from a function of a case to its label.
template <typename Label>
auto named_by(Label label) {
  return [label](const auto& info) { return case_name(info.index, label(info.param)); };
}

}  // namespace platform::testing
