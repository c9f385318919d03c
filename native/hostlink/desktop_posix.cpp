// The library's desktop services off Windows: XDG autostart entries, ICU character sets,
// fontconfig families, and the network state from /sys/class/net.
#include "native/hostlink/desktop_services.h"
#include <dirent.h>
#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <unicode/ucnv.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

namespace hostlink::desktop {

namespace {
std::string autostartFile(const std::string& name) {
  std::string base;
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x) base = x;
  else base = std::string(std::getenv("HOME") ? std::getenv("HOME") : "/tmp") + "/.config";
  return base + "/autostart/" + name + ".desktop";
}

// Exec= quoting of the desktop entry format: the path in double quotes, with \, ", ` and $
// escaped.
std::string quotedExec(const std::string& path) {
  std::string out = "\"";
  for (char c : path) {
    if (c == '\\' || c == '"' || c == '`' || c == '$') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool interfaceUp(const std::string& name) {
  std::string state = readAll("/sys/class/net/" + name + "/operstate");
  return state.rfind("up", 0) == 0 || state.rfind("unknown", 0) == 0;
}
}  // namespace

bool isAutostartEnabled(const std::string& name, const std::string& executable) {
  std::string text = readAll(autostartFile(name));
  return !text.empty() && text.find("Exec=" + quotedExec(executable)) != std::string::npos &&
         text.find("Hidden=true") == std::string::npos;
}

bool setAutostart(const std::string& name, const std::string& displayName, const std::string& executable,
                  bool enabled) {
  std::filesystem::path file = autostartFile(name);
  std::error_code ec;
  if (!enabled) {
    std::filesystem::remove(file, ec);
    return !ec;
  }
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) return false;
  auto tmp = file;
  tmp += ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << "[Desktop Entry]\nType=Application\nName=" << displayName << "\nExec=" << quotedExec(executable)
        << "\nX-GNOME-Autostart-enabled=true\n";
    out.flush();
    if (!out) return false;
  }
  std::filesystem::rename(tmp, file, ec);
  return !ec;
}

std::optional<std::vector<uint8_t>> transcodeToUtf8(const std::vector<uint8_t>& bytes, const std::string& label,
                                                    bool lossy) {
  UErrorCode status = U_ZERO_ERROR;
  UConverter* conv = ucnv_open(label.c_str(), &status);
  if (U_FAILURE(status) || !conv) return std::nullopt;
  if (!lossy) {
    ucnv_setToUCallBack(conv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  }
  std::vector<UChar> units(bytes.size() * 2 + 16);
  status = U_ZERO_ERROR;
  int32_t n = ucnv_toUChars(conv, units.data(), int32_t(units.size()), reinterpret_cast<const char*>(bytes.data()),
                            int32_t(bytes.size()), &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    units.resize(size_t(n) + 1);
    status = U_ZERO_ERROR;
    ucnv_reset(conv);
    n = ucnv_toUChars(conv, units.data(), int32_t(units.size()), reinterpret_cast<const char*>(bytes.data()),
                      int32_t(bytes.size()), &status);
  }
  ucnv_close(conv);
  if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING) return std::nullopt;
  UConverter* utf8 = ucnv_open("UTF-8", &status);
  if (U_FAILURE(status)) return std::nullopt;
  std::vector<uint8_t> out(size_t(n) * 3 + 1);
  int32_t m = ucnv_fromUChars(utf8, reinterpret_cast<char*>(out.data()), int32_t(out.size()), units.data(), n, &status);
  ucnv_close(utf8);
  if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING) return std::nullopt;
  out.resize(size_t(m));
  return out;
}

std::vector<std::string> fontFamilies() {
  if (!FcInit()) throw std::runtime_error("fontconfig could not be initialised");
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, nullptr);
  FcFontSet* fonts = FcFontList(nullptr, pattern, os);
  std::set<std::string> names;
  if (fonts) {
    for (int i = 0; i < fonts->nfont; ++i) {
      FcChar8* family = nullptr;
      if (FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch && family)
        names.insert(reinterpret_cast<const char*>(family));
    }
    FcFontSetDestroy(fonts);
  }
  FcObjectSetDestroy(os);
  FcPatternDestroy(pattern);
  return {names.begin(), names.end()};
}

// Programs here carry no icon resource; the app shows its default icon.
std::optional<std::string> appIconFile(const std::string&, uint32_t, const std::string&) { return std::nullopt; }

// Reading a network name needs no permission here.
int32_t wifiPermission() { return 0; }

std::optional<std::string> currentWifiSsid() {
  // The stand-in's network name comes from KESTROVA_WIFI_SSID (absent: not on Wi-Fi).
  const char* ssid = std::getenv("KESTROVA_WIFI_SSID");
  if (!ssid || !*ssid) return std::nullopt;
  return std::string(ssid);
}

NetworkFlags networkFlags() {
  NetworkFlags flags;
  DIR* dir = ::opendir("/sys/class/net");
  if (!dir) return flags;
  while (dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    if (name == "." || name == ".." || name == "lo") continue;
    std::string base = "/sys/class/net/" + name;
    if (!interfaceUp(name)) continue;
    if (::access((base + "/wireless").c_str(), F_OK) == 0) flags.wifi = true;
    if (name.rfind("tun", 0) == 0 || name.rfind("wg", 0) == 0 || name.rfind("ppp", 0) == 0 ||
        name.rfind("tap", 0) == 0)
      flags.vpn = true;
  }
  ::closedir(dir);
  return flags;
}

std::filesystem::path dataHomePath() {
  if (const char* env = std::getenv("KESTROVA_HOME"); env && *env) return env;
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data) return std::filesystem::path(data) / "Kestrova";
  if (const char* user = std::getenv("HOME"); user && *user) return std::filesystem::path(user) / ".local/share/Kestrova";
  return {};
}

std::filesystem::path staleProxyMarkerPath() {
  const std::filesystem::path home = dataHomePath();
  return home.empty() ? home : home / "system_proxy_active.marker";
}

bool replaceWithNewFile(const std::filesystem::path& path, const std::string& bytes) {
  std::string tmp = path.string() + ".XXXXXX";
  // O_CREAT | O_EXCL with mode 0600: a link or file of that name is never opened.
  const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = true;
  for (size_t off = 0; ok && off < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + off, bytes.size() - off);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    else off += size_t(n);
  }
  ok = ok && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(tmp.c_str(), path.c_str()) == 0;
  if (!ok) ::unlink(tmp.c_str());
  return ok;
}

}  // namespace hostlink::desktop
