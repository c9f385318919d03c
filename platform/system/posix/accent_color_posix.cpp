/*
 * Takes the accent colour from the KESTROVA_ACCENT_COLOR environment variable; unset or empty
 * gives no colour, and malformed text gives an error.
 */
#include <cstdlib>
#include <string>

#include "platform/system/accent_color.h"

namespace ks::sys {

Result<std::optional<uint32_t>> systemAccentColor() {
  const char* text = std::getenv("KESTROVA_ACCENT_COLOR");
  if (!text || !*text) return std::optional<uint32_t>{};
  std::string hex(text);
  if (hex[0] == '#') hex.erase(0, 1);
  const bool digits = !hex.empty() && hex.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
  if (!digits || (hex.size() != 6 && hex.size() != 8)) return Error("KESTROVA_ACCENT_COLOR is not a hex colour: " + std::string(text));
  const uint32_t value = uint32_t(std::stoul(hex, nullptr, 16));
  // Any alpha given is replaced by full opacity: 336699 and 80336699 both give 0xFF336699.
  return std::optional<uint32_t>(0xFF000000u | (value & 0xFFFFFF));
}

}  // namespace ks::sys
