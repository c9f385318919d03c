// UTF-8 checks and UTF-8 / UTF-16 conversion for system calls.
#pragma once

#include <string>
#include <string_view>

namespace ks::sys {

bool isValidUtf8(std::string_view bytes);
// Invalid sequences become U+FFFD.
std::string lossyUtf8(std::string_view bytes);

// UTF-16 code units of the text followed by one zero unit (invalid UTF-8 becomes U+FFFD).
std::u16string toWideText(std::string_view utf8);
// UTF-16 to UTF-8; unpaired surrogates become U+FFFD. `valid` reports whether none was met.
std::string fromUtf16(std::u16string_view units, bool* valid = nullptr);

#ifdef _WIN32
std::wstring toWide(std::string_view utf8);  // without the terminating zero in size()
std::string fromWide(std::wstring_view units, bool* valid = nullptr);
#endif

}  // namespace ks::sys
