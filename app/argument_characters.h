// The characters an argument begins with, as the platform hands arguments over: UTF-8 on POSIX
// systems, the ANSI code page on Windows.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Up to `count` characters from the argument's start; a byte that begins no character ends them.
std::u32string leading_characters(std::string_view argument, std::size_t count);

// The argument in UTF-8, the encoding of the tool's messages on every platform.
std::string argument_in_utf8(std::string_view argument);
