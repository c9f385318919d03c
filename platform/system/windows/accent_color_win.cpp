#include <windows.h>

#include "platform/system/accent_color.h"

namespace ks::sys {

Result<std::optional<uint32_t>> systemAccentColor() {
  DWORD data = 0;
  DWORD size = sizeof data;
  const LSTATUS rc = RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\DWM", L"AccentColor",
                                  RRF_RT_REG_DWORD, nullptr, &data, &size);
  if (rc == ERROR_FILE_NOT_FOUND || rc == ERROR_PATH_NOT_FOUND) return std::optional<uint32_t>{};
  if (rc != ERROR_SUCCESS) return Error::os(rc);
  // Stored as 0xAABBGGRR; the scheme wants an opaque 0xFFRRGGBB.
  const uint32_t r = data & 0xFF, g = (data >> 8) & 0xFF, b = (data >> 16) & 0xFF;
  return std::optional<uint32_t>(0xFF000000u | (r << 16) | (g << 8) | b);
}

}  // namespace ks::sys
