// The system proxy of the library: the user's setting is saved before the first start and put
// back by the stop, so that switching the proxy off never loses what the user had. The saved
// setting is also kept in a file of the data folder, so that the stop of a later process (after
// one that ended abruptly) still puts it back.
#include "native/hostlink/desktop_services.h"
#include "platform/system/system_proxy.h"
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

namespace hostlink::desktop {

namespace {
std::mutex g_mu;
std::optional<ks::sys::ProxySetting> g_saved;  // the user's setting from before our start

// "system_proxy_saved" in the data folder: the user's setting while one of our starts is in place.
std::filesystem::path savedSettingPath() {
  const std::filesystem::path home = dataHomePath();
  return home.empty() ? home : home / "system_proxy_saved";
}

std::optional<ks::sys::ProxySetting> readSavedSetting() {
  const std::filesystem::path path = savedSettingPath();
  if (path.empty()) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return ks::sys::decodeProxySetting(text);
}

// Best effort: without the file only this process can put the setting back.
void keepSavedSetting(const ks::sys::ProxySetting& setting) {
  const std::filesystem::path path = savedSettingPath();
  if (path.empty()) return;
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  (void)replaceWithNewFile(path, ks::sys::encodeProxySetting(setting));
}

void dropSavedSetting() {
  const std::filesystem::path path = savedSettingPath();
  if (path.empty()) return;
  std::error_code ec;
  std::filesystem::remove(path, ec);
}

// The script as "kestrova-proxy.pac" in the app's own data folder, which no other user can
// reach (a shared temporary folder would let one pre-place or swap the file); its file URL.
std::optional<std::string> pacFileUrl(const std::string& script) {
  const std::filesystem::path home = dataHomePath();
  if (home.empty()) return std::nullopt;
  std::error_code ec;
  const std::filesystem::path path = std::filesystem::absolute(home / "kestrova-proxy.pac", ec);
  if (ec || !replaceWithNewFile(path, script)) return std::nullopt;
  std::string generic = path.generic_string();
  return generic.starts_with("/") ? "file://" + generic : "file:///" + generic;
}
}  // namespace

bool looksLikeOurs(const ks::sys::ProxySetting& s);

bool startSystemProxy(uint32_t port, const std::vector<std::string>& bypass, const std::optional<std::string>& pac) {
  std::lock_guard lock(g_mu);
  if (!g_saved) {
    auto current = ks::sys::readSystemProxySetting();
    if (!current) return false;
    // A setting of ours still in place was left by a process that ended abruptly: the user's
    // setting is the one that process kept.
    const std::optional<ks::sys::ProxySetting> kept =
        looksLikeOurs(current.value()) ? readSavedSetting() : std::nullopt;
    g_saved = kept ? *kept : current.value();
    keepSavedSetting(*g_saved);
  }
  ks::sys::ProxySetting ours;
  if (pac) {
    auto url = pacFileUrl(*pac);
    if (!url) return false;
    ours.autoConfig = true;
    ours.autoConfigUrl = *url;
  } else {
    ours.manual = true;
    ours.server = "127.0.0.1:" + std::to_string(port);
    for (size_t i = 0; i < bypass.size(); ++i) ours.bypass += (i ? ";" : "") + bypass[i];
  }
  return ks::sys::writeSystemProxySetting(ours).ok();
}

// A setting that one of our starts wrote (a start of an earlier process that ended abruptly).
bool looksLikeOurs(const ks::sys::ProxySetting& s) {
  return (s.manual && s.server.starts_with("127.0.0.1:")) ||
         (s.autoConfig && s.autoConfigUrl.find("kestrova-proxy.pac") != std::string::npos);
}

bool stopSystemProxy() {
  std::lock_guard lock(g_mu);
  ks::sys::ProxySetting target;
  if (g_saved) {
    target = *g_saved;
  } else {
    // Nothing was started here: only a setting of ours (left by a process that ended abruptly)
    // gives way, to the user's setting that process kept, else to none; the user's own stays.
    auto current = ks::sys::readSystemProxySetting();
    if (!current) return false;
    if (!looksLikeOurs(current.value())) {
      dropSavedSetting();
      return true;
    }
    target = readSavedSetting().value_or(ks::sys::ProxySetting{});
  }
  if (!ks::sys::writeSystemProxySetting(target).ok()) return false;
  g_saved.reset();
  dropSavedSetting();
  return true;
}

bool clearStaleProxy(const std::filesystem::path& marker) {
  std::error_code ec;
  if (!std::filesystem::exists(marker, ec)) return !ec;  // no process of ours left a proxy on
  std::lock_guard lock(g_mu);
  auto current = ks::sys::readSystemProxySetting();
  if (!current) return false;
  // A setting changed since by the user or another tool is theirs now.
  if (looksLikeOurs(current.value()) &&
      !ks::sys::writeSystemProxySetting(readSavedSetting().value_or(ks::sys::ProxySetting{})).ok())
    return false;
  dropSavedSetting();
  std::filesystem::remove(marker, ec);
  return !ec;
}

}  // namespace hostlink::desktop
