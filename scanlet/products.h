// Names of the FTSC product code list.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace scanlet {

// The product's name (at most 24 characters) for codes 0 to 58 other than 35, and 63.
std::optional<std::string_view> product_name(uint8_t code);

}  // namespace scanlet
