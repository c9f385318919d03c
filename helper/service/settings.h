// The helper's settings: the digest of the approved core. The build setting
// KESTROVA_CORE_SHA256 gives the default; a file "KestrovaHelperService.conf" beside the helper
// executable, with a line "coreSha256=<64 lower-case hex>", overrides it.
#pragma once

#include <string>

#include "platform/system/error.h"

namespace ks::helper {

struct HelperSettings {
  std::string coreSha256;
};

inline constexpr const char* kSettingsFileName = "KestrovaHelperService.conf";

sys::Result<HelperSettings> loadHelperSettings(const std::string& helperPath);
// Reads the settings text; unknown keys are refused so that a typo is not silently ignored.
sys::Result<HelperSettings> parseHelperSettings(const std::string& text, HelperSettings defaults);
std::string builtInCoreSha256();

}  // namespace ks::helper
