/*
 * Turns the service's arguments into one HelperCommand or an error to show the user.
 * parseHelperCommand picks the command by the first argument and the exact count, and has
 * isSidText or parseProcessId check the value before it is stored. errorReport formats such an
 * error with its causes.
 */
#include "helper/service/command_line.h"

#include <optional>

#include "platform/system/text.h"

namespace ks::helper {

// Accepts S-1- and then 1 to 16 groups of digits joined by dashes: S-1-5-18 has the groups 5 and
// 18. The prefix is case-sensitive.
bool isSidText(const HelperArg& arg) {
  const std::string& s = arg.text;
  if (!arg.valid || s.size() < 4 || s.compare(0, 4, "S-1-") != 0) return false;
  std::string_view rest(s);
  rest.remove_prefix(4);
  size_t parts = 0;
  size_t start = 0;
  for (;;) {
    size_t dash = rest.find('-', start);
    std::string_view part = rest.substr(start, dash == std::string_view::npos ? std::string_view::npos : dash - start);
    // Catches a bare S-1-, a doubled dash and a trailing dash.
    if (part.empty()) return false;
    for (char c : part)
      if (c < '0' || c > '9') return false;
    // Sixteen is the authority plus the 15 sub-authorities a SID may have.
    if (++parts > 16) return false;
    if (dash == std::string_view::npos) break;
    start = dash + 1;
  }
  return true;
}

std::optional<uint32_t> parseProcessId(const HelperArg& arg) {
  if (!arg.valid) return std::nullopt;
  std::string_view s(arg.text);
  // One plus sign is allowed, so +42 gives 42 while ++42 fails at the second sign.
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<uint64_t>(c - '0');
    // Tested after each digit, so v stays far below the 64-bit limit before it is multiplied
    // again. 4294967296 is refused at its last digit.
    if (v > 0xFFFFFFFFull) return std::nullopt;
  }
  if (v == 0) return std::nullopt;
  return static_cast<uint32_t>(v);
}

sys::Result<HelperCommand> parseHelperCommand(const std::vector<HelperArg>& args) {
  if (args.empty()) return sys::Error("the helper service was registered without an owner; reinstall it");
  const std::string& first = args[0].text;
  const bool firstValid = args[0].valid;
  if (args.size() == 1 && firstValid && first == "uninstall") return HelperCommand{UninstallCommand{}};
  if (args.size() == 2 && firstValid && first == "--owner-sid") {
    if (!isSidText(args[1])) return sys::Error("--owner-sid is not a SID");
    return HelperCommand{RunCommand{args[1].text}};
  }
  if (firstValid && first == "install") {
    if (args.size() == 3 && args[1].valid && args[1].text == "--owner-pid") {
      auto pid = parseProcessId(args[2]);
      if (!pid) return sys::Error("--owner-pid is not a process ID");
      return HelperCommand{InstallCommand{*pid}};
    }
    return sys::Error("install takes exactly --owner-pid <pid>");
  }
  // Arguments arrive as UTF-8 with invalid units already shown as U+FFFD.
  return sys::Error("unknown helper command: " + sys::lossyUtf8(first));
}

std::string errorReport(const sys::Error& error) {
  std::string out = "Error: " + error.message();
  const auto& causes = error.causes();
  if (!causes.empty()) {
    out += "\n\nCaused by:";
    // A single cause is printed without a number; several are numbered from 0.
    if (causes.size() == 1) {
      out += "\n    " + causes[0];
    } else {
      for (size_t i = 0; i < causes.size(); ++i) out += "\n    " + std::to_string(i) + ": " + causes[i];
    }
  }
  out += "\n";
  return out;
}

}  // namespace ks::helper
