// The current user's operating-system proxy setting: read it, write it back, and keep it as
// text (so that a setting can be restored after the program that changed it is gone).
#pragma once
#include <optional>
#include <string>
#include <vector>
#include "platform/system/error.h"

namespace ks::sys {

struct ProxySetting {
  bool manual = false;        // a proxy server is used
  std::string server;         // "host:port" as the system keeps it
  std::string bypass;         // entries separated by ";"
  bool autoConfig = false;    // a PAC address is used
  std::string autoConfigUrl;  // the PAC address
  bool autoDetect = false;    // the system looks for a proxy by itself
  bool operator==(const ProxySetting&) const = default;
};

// Windows: WinINet's per-connection options of the default connection (the LAN setting).
// POSIX: the file named by KESTROVA_SYSTEM_PROXY_FILE when set; else the desktop's setting
// (GNOME's org.gnome.system.proxy through /usr/bin/gsettings) where the desktop has one; else
// "system_proxy.state" in $XDG_STATE_HOME/kestrova (~/.local/state/kestrova). A missing file
// is the direct setting.
Result<ProxySetting> readSystemProxySetting();
// Writes the setting and tells the system that it changed (Windows: SETTINGS_CHANGED, REFRESH).
// POSIX: the file is replaced atomically.
Status writeSystemProxySetting(const ProxySetting& setting);

// One "key=value" line per field; values never hold a line break.
std::string encodeProxySetting(const ProxySetting& setting);
// None when the text is not an encoded setting.
std::optional<ProxySetting> decodeProxySetting(const std::string& text);

#ifndef _WIN32
// GVariant text as gsettings prints and reads it: a string ('a\'b'), a list of strings
// (['a', 'b'] or @as []).
std::optional<std::string> parseGVariantString(const std::string& text);
std::optional<std::vector<std::string>> parseGVariantStringList(const std::string& text);
std::string gvariantString(const std::string& value);
std::string gvariantStringList(const std::vector<std::string>& values);
#endif

}  // namespace ks::sys
