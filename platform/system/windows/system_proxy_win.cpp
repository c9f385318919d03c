#include "platform/system/system_proxy.h"
#include "platform/system/text.h"
#include <windows.h>
#include <wininet.h>
#include <vector>

namespace ks::sys {

namespace {
std::string takeText(LPWSTR p) {
  if (!p) return {};
  std::string out = fromWide(p);
  GlobalFree(p);
  return out;
}
}  // namespace

Result<ProxySetting> readSystemProxySetting() {
  INTERNET_PER_CONN_OPTIONW options[4] = {};
  options[0].dwOption = INTERNET_PER_CONN_FLAGS;
  options[1].dwOption = INTERNET_PER_CONN_PROXY_SERVER;
  options[2].dwOption = INTERNET_PER_CONN_PROXY_BYPASS;
  options[3].dwOption = INTERNET_PER_CONN_AUTOCONFIG_URL;
  INTERNET_PER_CONN_OPTION_LISTW list{};
  DWORD size = sizeof(list);
  list.dwSize = sizeof(list);
  list.pszConnection = nullptr;  // the LAN setting
  list.dwOptionCount = 4;
  list.pOptions = options;
  if (!InternetQueryOptionW(nullptr, INTERNET_OPTION_PER_CONNECTION_OPTION, &list, &size))
    return Error::lastOs().context("reading the proxy setting");
  ProxySetting s;
  DWORD flags = options[0].Value.dwValue;
  s.manual = flags & PROXY_TYPE_PROXY;
  s.autoConfig = flags & PROXY_TYPE_AUTO_PROXY_URL;
  s.autoDetect = flags & PROXY_TYPE_AUTO_DETECT;
  s.server = takeText(options[1].Value.pszValue);
  s.bypass = takeText(options[2].Value.pszValue);
  s.autoConfigUrl = takeText(options[3].Value.pszValue);
  return s;
}

Status writeSystemProxySetting(const ProxySetting& setting) {
  std::wstring server = toWide(setting.server), bypass = toWide(setting.bypass), pac = toWide(setting.autoConfigUrl);
  INTERNET_PER_CONN_OPTIONW options[4] = {};
  options[0].dwOption = INTERNET_PER_CONN_FLAGS;
  options[0].Value.dwValue = PROXY_TYPE_DIRECT | (setting.manual ? PROXY_TYPE_PROXY : 0) |
                             (setting.autoConfig ? PROXY_TYPE_AUTO_PROXY_URL : 0) |
                             (setting.autoDetect ? PROXY_TYPE_AUTO_DETECT : 0);
  options[1].dwOption = INTERNET_PER_CONN_PROXY_SERVER;
  options[1].Value.pszValue = server.data();
  options[2].dwOption = INTERNET_PER_CONN_PROXY_BYPASS;
  options[2].Value.pszValue = bypass.data();
  options[3].dwOption = INTERNET_PER_CONN_AUTOCONFIG_URL;
  options[3].Value.pszValue = pac.data();
  INTERNET_PER_CONN_OPTION_LISTW list{};
  list.dwSize = sizeof(list);
  list.pszConnection = nullptr;
  list.dwOptionCount = 4;
  list.pOptions = options;
  if (!InternetSetOptionW(nullptr, INTERNET_OPTION_PER_CONNECTION_OPTION, &list, sizeof(list)))
    return Error::lastOs().context("writing the proxy setting");
  InternetSetOptionW(nullptr, INTERNET_OPTION_SETTINGS_CHANGED, nullptr, 0);
  InternetSetOptionW(nullptr, INTERNET_OPTION_REFRESH, nullptr, 0);
  return {};
}

}  // namespace ks::sys
