#include "helper/service/settings.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/system/path_trust.h"
#include "platform/system/process.h"

#ifdef KS_BUILT_IN_CORE_SHA256_HEADER
#include KS_BUILT_IN_CORE_SHA256_HEADER
#endif
#ifndef KESTROVA_CORE_SHA256
#define KESTROVA_CORE_SHA256 ""
#endif
#ifndef KESTROVA_APP_SHA256
#define KESTROVA_APP_SHA256 ""
#endif

namespace ks::helper {
namespace {

bool isDigest(const std::string& s) {
  if (s.size() != 64) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

bool isAbsolutePath(const std::string& s) {
#ifdef _WIN32
  return (s.size() >= 3 && s[1] == ':' && (s[2] == '\\' || s[2] == '/')) || s.rfind("\\\\", 0) == 0;
#else
  return !s.empty() && s[0] == '/';
#endif
}

std::string trim(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.pop_back();
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return s.substr(i);
}

// One setting, whose value is checked; `source` names it in the error.
sys::Status apply(HelperSettings& settings, const std::string& key, const std::string& value,
                  const std::string& source) {
  if (key == "coreSha256" || key == "appSha256") {
    if (!isDigest(value)) return sys::Error(source + " is not 64 lower-case hexadecimal characters");
    (key == "coreSha256" ? settings.coreSha256 : settings.appSha256) = value;
    return {};
  }
  // appPath, the only other key
  if (!isAbsolutePath(value)) return sys::Error(source + " is not an absolute path");
  settings.appPath = value;
  return {};
}

std::optional<std::string> processEnv(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !*v) return std::nullopt;
  return std::string(v);
}

}  // namespace

std::string builtInCoreSha256() { return KESTROVA_CORE_SHA256; }

const char* appExecutableName() {
#ifdef _WIN32
  return "Kestrova.exe";
#else
  return "Kestrova";
#endif
}

HelperSettings defaultHelperSettings(const std::string& helperPath) {
  HelperSettings defaults{builtInCoreSha256(), "", KESTROVA_APP_SHA256};
  if (auto dir = sys::parentDirectory(helperPath)) {
    std::string path = *dir;
    if (path.back() != sys::pathSeparator()) path += sys::pathSeparator();
    defaults.appPath = path + appExecutableName();
  }
  return defaults;
}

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
    const std::string where = " on line " + std::to_string(number);
    if (key != "coreSha256" && key != "appPath" && key != "appSha256")
      return sys::Error("unknown helper setting" + where);
    if (auto ok = apply(settings, key, value, key + where); !ok) return ok.error();
  }
  return settings;
}

sys::Result<HelperSettings> loadHelperSettings(const std::string& helperPath, const SettingsSources& sources) {
  auto env = sources.env ? sources.env : processEnv;
  HelperSettings settings = defaultHelperSettings(helperPath);
  auto dir = sys::parentDirectory(helperPath);
  if (dir) {
    // Whoever could change the folder or the file could name the core and the caller.
    std::string file = *dir + sys::pathSeparator() + kSettingsFileName;
    if (auto trusted = sys::checkAdminOnlyPath(*dir); !trusted)
      return trusted.error().context("refuse to read helper settings from a folder that others can change");
    std::ifstream in(file, std::ios::binary);
    if (in) {
      if (auto trusted = sys::checkAdminOnlyPath(file); !trusted)
        return trusted.error().context("refuse to read helper settings from a file that others can change");
      std::ostringstream text;
      text << in.rdbuf();
      auto parsed = parseHelperSettings(text.str(), settings);
      if (!parsed) return parsed.error().context("read helper settings " + file);
      settings = *parsed;
    }
  }
  for (auto [name, key] : {std::pair{"KESTROVA_CORE_SHA256", "coreSha256"}, std::pair{"KESTROVA_APP_PATH", "appPath"},
                           std::pair{"KESTROVA_APP_SHA256", "appSha256"}}) {
    if (auto value = env(name))
      if (auto ok = apply(settings, key, *value, name); !ok) return ok.error();
  }
  return settings;
}

}  // namespace ks::helper
