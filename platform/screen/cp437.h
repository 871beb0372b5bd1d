// Code page 437, the DOS character set of the caller's and the SysOp's screens.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The Unicode character shown for a code page 437 byte (0x01-0x1F and 0x7F as their glyphs).
char32_t cp437_to_unicode(uint8_t c);
// The code page 437 byte for a code point, or '?' when the code page has none.
uint8_t unicode_to_cp437(char32_t u);
// Appends the UTF-8 form of a code point.
void append_utf8(std::string& out, char32_t u);
// Code page 437 text as UTF-8; control bytes (below 0x20 and 0x7F) stay as they are.
std::string cp437_text_to_utf8(std::string_view cp437);
// True when the locale's character set (LC_ALL, LC_CTYPE, LANG) is UTF-8.
bool locale_is_utf8();
// True when any of LC_ALL, LC_CTYPE and LANG is set and not empty.
bool locale_is_set();

}  // namespace platform
