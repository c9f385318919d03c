// The helper's settings: the digest of the approved core, and the program allowed to call the
// helper (the application's runner) with its digest. Build settings give the defaults, a file
// "KestrovaHelperService.conf" beside the helper overrides them, and the environment of the
// service overrides the file:
//   coreSha256=<64 lower-case hex>   KESTROVA_CORE_SHA256   (build: KESTROVA_CORE_SHA256, else
//                                                            the digest of the KestrovaCore built beside it)
//   appPath=<absolute path>          KESTROVA_APP_PATH      (default: "Kestrova" beside the helper)
//   appSha256=<64 lower-case hex>    KESTROVA_APP_SHA256    (build: KESTROVA_APP_SHA256)
// The folder and the file are read only when nobody but administrators can change them.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/system/error.h"

namespace ks::helper {

struct HelperSettings {
  std::string coreSha256;
  std::string appPath;
  std::string appSha256;
};

inline constexpr const char* kSettingsFileName = "KestrovaHelperService.conf";

// The environment the settings come from; tests give their own.
struct SettingsSources {
  std::function<std::optional<std::string>(const char* name)> env;  // default: the process environment
};

sys::Result<HelperSettings> loadHelperSettings(const std::string& helperPath, const SettingsSources& sources = {});
// Reads the settings text; unknown keys are refused so that a typo is not silently ignored.
sys::Result<HelperSettings> parseHelperSettings(const std::string& text, HelperSettings defaults);
// The built-in digests and the runner beside the helper.
HelperSettings defaultHelperSettings(const std::string& helperPath);
std::string builtInCoreSha256();
const char* appExecutableName();

}  // namespace ks::helper
