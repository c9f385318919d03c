#include "platform/system/system_proxy.h"
#include <sstream>

namespace ks::sys {

namespace {
std::string clean(const std::string& v) {
  std::string out;
  for (char c : v)
    if (c != '\n' && c != '\r') out.push_back(c);
  return out;
}
}  // namespace

std::string encodeProxySetting(const ProxySetting& s) {
  std::string out = "proxy-setting=1\n";
  out += "manual=" + std::string(s.manual ? "1" : "0") + "\n";
  out += "server=" + clean(s.server) + "\n";
  out += "bypass=" + clean(s.bypass) + "\n";
  out += "auto-config=" + std::string(s.autoConfig ? "1" : "0") + "\n";
  out += "auto-config-url=" + clean(s.autoConfigUrl) + "\n";
  out += "auto-detect=" + std::string(s.autoDetect ? "1" : "0") + "\n";
  return out;
}

std::optional<ProxySetting> decodeProxySetting(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  ProxySetting s;
  bool tagged = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    auto eq = line.find('=');
    if (eq == std::string::npos) return std::nullopt;
    std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "proxy-setting") tagged = value == "1";
    else if (key == "manual") s.manual = value == "1";
    else if (key == "server") s.server = value;
    else if (key == "bypass") s.bypass = value;
    else if (key == "auto-config") s.autoConfig = value == "1";
    else if (key == "auto-config-url") s.autoConfigUrl = value;
    else if (key == "auto-detect") s.autoDetect = value == "1";
  }
  if (!tagged) return std::nullopt;
  return s;
}

}  // namespace ks::sys
