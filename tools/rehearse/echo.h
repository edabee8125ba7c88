// Values echoed in messages: a command line can hold anything, and what a
// message shows of it must neither drive the terminal nor fill the screen.
#ifndef LOWSCAN_TOOLS_REHEARSE_ECHO_H
#define LOWSCAN_TOOLS_REHEARSE_ECHO_H

#include <string>

namespace lowscan::tool {

// The longest value a message shows whole, in bytes; a longer one is cut at a
// character boundary and ends in "...".
inline constexpr size_t ECHO_LIMIT = 64;

// A value as a message quotes it, without the quotes: control characters,
// backslashes and bytes that are not UTF-8 escaped (\n, \t, \r, \\, \xHH),
// cut to ECHO_LIMIT.
std::string shown(const std::string& value);

// A whole message with any control character or stray byte left in it
// escaped as shown() escapes it; backslashes and length are left alone.
std::string safeMessage(const std::string& message);

}  // namespace lowscan::tool

#endif
