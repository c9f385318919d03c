#include "helper/service/settings.h"

#include <fstream>
#include <sstream>

#include "platform/system/process.h"

#ifndef KESTROVA_CORE_SHA256
#define KESTROVA_CORE_SHA256 ""
#endif

namespace ks::helper {
namespace {
bool isDigest(const std::string& s) {
  if (s.size() != 64) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}
std::string trim(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.pop_back();
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return s.substr(i);
}
}  // namespace

std::string builtInCoreSha256() { return KESTROVA_CORE_SHA256; }

sys::Result<HelperSettings> parseHelperSettings(const std::string& text, HelperSettings settings) {
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    line = trim(line);
    if (line.empty() || line[0] == '#') continue;
    auto eq = line.find('=');
    std::string key = eq == std::string::npos ? line : trim(line.substr(0, eq));
    std::string value = eq == std::string::npos ? "" : trim(line.substr(eq + 1));
    if (key != "coreSha256") return sys::Error("unknown helper setting on line " + std::to_string(number));
    if (!isDigest(value))
      return sys::Error("coreSha256 on line " + std::to_string(number) +
                        " is not 64 lower-case hexadecimal characters");
    settings.coreSha256 = value;
  }
  return settings;
}

sys::Result<HelperSettings> loadHelperSettings(const std::string& helperPath) {
  HelperSettings defaults{builtInCoreSha256()};
  auto dir = sys::parentDirectory(helperPath);
  if (!dir) return defaults;
  std::string file = *dir + sys::pathSeparator() + kSettingsFileName;
  std::ifstream in(file, std::ios::binary);
  if (!in) return defaults;
  std::ostringstream text;
  text << in.rdbuf();
  auto parsed = parseHelperSettings(text.str(), defaults);
  if (!parsed) return parsed.error().context("read helper settings " + file);
  return parsed;
}

}  // namespace ks::helper
