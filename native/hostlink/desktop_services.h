#pragma once
// The library's operating-system services behind the function table: the system proxy (which
// keeps the user's setting from before the first start, also for a later process, and puts it
// back on stop), autostart, character sets, font families, the Wi-Fi name and the network state.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace hostlink::desktop {

bool startSystemProxy(uint32_t port, const std::vector<std::string>& bypass, const std::optional<std::string>& pac);
bool stopSystemProxy();
// The runner's one-shot clean-up after an abnormal exit: only when the stale-proxy marker says
// that a process of ours had the proxy on, a setting of ours still in place gives way to the
// user's earlier setting that the library kept (or is switched off), and the marker is removed.
// True when nothing stale of ours remains.
bool clearStaleProxy(const std::filesystem::path& marker);
// The app's data folder: KESTROVA_HOME, else the folder "Kestrova" of the user's local
// application data (Windows: %LOCALAPPDATA%; here: $XDG_DATA_HOME, ~/.local/share). Empty when
// none is known.
std::filesystem::path dataHomePath();
// "system_proxy_active.marker" in the data folder.
std::filesystem::path staleProxyMarkerPath();
// Replaces `path` with `bytes` through a new file beside it, created exclusively (never through
// a name placed there before; here with mode 0600, on Windows with the folder's access), then
// moved over `path`. False when a step fails; nothing of the attempt is left then.
bool replaceWithNewFile(const std::filesystem::path& path, const std::string& bytes);

// Windows: the value `name` of HKCU\...\CurrentVersion\Run. Elsewhere: the XDG autostart entry
// "<name>.desktop" in $XDG_CONFIG_HOME/autostart (~/.config/autostart).
bool isAutostartEnabled(const std::string& name, const std::string& executable);
bool setAutostart(const std::string& name, const std::string& displayName, const std::string& executable,
                  bool enabled);

// Bytes of the character set `label` as UTF-8 (ICU); none when the label is unknown or the
// bytes are malformed and `lossy` is false.
std::optional<std::vector<uint8_t>> transcodeToUtf8(const std::vector<uint8_t>& bytes, const std::string& label,
                                                    bool lossy);

// Installed font families, sorted, without repeats; throws std::runtime_error.
std::vector<std::string> fontFamilies();

// 0 granted, 1 denied, 2 permanently denied.
int32_t wifiPermission();
// The connected Wi-Fi network's name; none when not on Wi-Fi.
std::optional<std::string> currentWifiSsid();

// Writes the icon of `executable` at `sizePixels` into `folder` and gives the file's path; none
// when the program has no icon here (a bare process name, or no icon resource). Throws
// std::runtime_error when the file cannot be written.
std::optional<std::string> appIconFile(const std::string& executable, uint32_t sizePixels, const std::string& folder);

struct NetworkFlags {
  bool wifi = false;
  bool vpn = false;
  bool operator==(const NetworkFlags&) const = default;
};
NetworkFlags networkFlags();

}  // namespace hostlink::desktop
