// Windows command-line quoting and splitting, used on every platform: the service manager
// keeps a service's command line as one Windows-quoted text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ks::sys {

// Quotes one argument by the rules CommandLineToArgvW reverses.
std::string quoteWindowsArgument(std::string_view arg);
// Splits a command line by the rules of CommandLineToArgvW (the first element is the program).
std::vector<std::string> splitWindowsCommandLine(std::string_view line);

}  // namespace ks::sys
