#include "platform/system/system_proxy.h"
#include "platform/system/posix/fs_util.h"
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace ks::sys {

namespace {

const char* kGsettings = "/usr/bin/gsettings";

std::string stateFile() {
  std::string base = posix::envOr("XDG_STATE_HOME", "");
  if (base.empty()) base = posix::envOr("HOME", "/tmp") + "/.local/state";
  return base + "/kestrova/system_proxy.state";
}

// Runs gsettings with the arguments, no shell; its standard output, or none when it failed.
std::optional<std::string> gsettings(std::vector<std::string> args) {
  int out[2];
  if (::pipe(out) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  args.insert(args.begin(), kGsettings);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, kGsettings, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (rc != 0) {
    ::close(out[0]);
    return std::nullopt;
  }
  std::string text;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(out[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
    if (n > 0) text.append(buf, size_t(n));
  ::close(out[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// The desktop has a proxy setting when GNOME's schema is installed.
bool desktopHasProxySetting() {
  if (::access(kGsettings, X_OK) != 0) return false;
  auto mode = gsettings({"get", "org.gnome.system.proxy", "mode"});
  return mode && parseGVariantString(*mode);
}

Result<ProxySetting> readDesktop() {
  auto mode = gsettings({"get", "org.gnome.system.proxy", "mode"});
  auto host = gsettings({"get", "org.gnome.system.proxy.http", "host"});
  auto port = gsettings({"get", "org.gnome.system.proxy.http", "port"});
  auto ignore = gsettings({"get", "org.gnome.system.proxy", "ignore-hosts"});
  auto pac = gsettings({"get", "org.gnome.system.proxy", "autoconfig-url"});
  if (!mode || !host || !port || !ignore || !pac) return Error("the desktop's proxy setting cannot be read");
  auto m = parseGVariantString(*mode);
  auto h = parseGVariantString(*host);
  auto hosts = parseGVariantStringList(*ignore);
  auto url = parseGVariantString(*pac);
  if (!m || !h || !hosts || !url) return Error("the desktop's proxy setting has an unknown form");
  ProxySetting s;
  s.manual = *m == "manual";
  if (!h->empty()) s.server = *h + ":" + *port;
  for (size_t i = 0; i < hosts->size(); ++i) s.bypass += (i ? ";" : "") + (*hosts)[i];
  s.autoConfig = *m == "auto" && !url->empty();
  s.autoConfigUrl = *url;
  s.autoDetect = *m == "auto" && url->empty();
  return s;
}

Status writeDesktop(const ProxySetting& s) {
  std::string host, port = "0";
  if (auto colon = s.server.rfind(':'); colon != std::string::npos) {
    host = s.server.substr(0, colon);
    port = s.server.substr(colon + 1);
  } else {
    host = s.server;
  }
  std::vector<std::string> hosts;
  for (size_t at = 0; at <= s.bypass.size() && !s.bypass.empty();) {
    size_t next = s.bypass.find(';', at);
    if (next == std::string::npos) next = s.bypass.size();
    if (next > at) hosts.push_back(s.bypass.substr(at, next - at));
    at = next + 1;
  }
  const char* mode = s.manual ? "manual" : (s.autoConfig || s.autoDetect) ? "auto" : "none";
  for (const char* scheme : {"org.gnome.system.proxy.http", "org.gnome.system.proxy.https"}) {
    if (!gsettings({"set", scheme, "host", gvariantString(host)})) return Error("writing the desktop's proxy host failed");
    if (!gsettings({"set", scheme, "port", port.empty() ? "0" : port})) return Error("writing the desktop's proxy port failed");
  }
  if (!gsettings({"set", "org.gnome.system.proxy", "ignore-hosts", gvariantStringList(hosts)}) ||
      !gsettings({"set", "org.gnome.system.proxy", "autoconfig-url", gvariantString(s.autoConfigUrl)}) ||
      !gsettings({"set", "org.gnome.system.proxy", "mode", gvariantString(mode)}))
    return Error("writing the desktop's proxy setting failed");
  return {};
}

}  // namespace

std::optional<std::string> parseGVariantString(const std::string& text) {
  if (text.size() < 2) return std::nullopt;
  char q = text.front();
  if ((q != '\'' && q != '"') || text.back() != q) return std::nullopt;
  std::string out;
  for (size_t i = 1; i + 1 < text.size(); ++i) {
    char c = text[i];
    if (c == '\\' && i + 2 < text.size()) {
      out.push_back(text[++i]);
      continue;
    }
    if (c == q) return std::nullopt;
    out.push_back(c);
  }
  return out;
}

std::optional<std::vector<std::string>> parseGVariantStringList(const std::string& text) {
  std::string t = text;
  if (t.rfind("@as ", 0) == 0) t = t.substr(4);
  if (t.size() < 2 || t.front() != '[' || t.back() != ']') return std::nullopt;
  std::vector<std::string> out;
  size_t i = 1;
  while (i < t.size() - 1) {
    while (i < t.size() - 1 && (t[i] == ' ' || t[i] == ',')) ++i;
    if (i >= t.size() - 1) break;
    char q = t[i];
    if (q != '\'' && q != '"') return std::nullopt;
    size_t j = i + 1;
    while (j < t.size() - 1 && t[j] != q) j += t[j] == '\\' ? 2 : 1;
    if (j >= t.size() - 1 + 1 || t[j] != q) return std::nullopt;
    auto item = parseGVariantString(t.substr(i, j - i + 1));
    if (!item) return std::nullopt;
    out.push_back(*item);
    i = j + 1;
  }
  return out;
}

std::string gvariantString(const std::string& value) {
  std::string out = "'";
  for (char c : value) {
    if (c == '\'' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out + "'";
}

std::string gvariantStringList(const std::vector<std::string>& values) {
  if (values.empty()) return "@as []";
  std::string out = "[";
  for (size_t i = 0; i < values.size(); ++i) out += (i ? ", " : "") + gvariantString(values[i]);
  return out + "]";
}

Result<ProxySetting> readSystemProxySetting() {
  const char* file = std::getenv("KESTROVA_SYSTEM_PROXY_FILE");
  bool useFile = file && *file;
  if (!useFile && desktopHasProxySetting()) return readDesktop();
  std::string path = useFile ? std::string(file) : stateFile();
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return ProxySetting{};
    return Error::lastOs().context("reading the proxy setting " + path);
  }
  auto text = posix::readFile(path);
  if (!text) return text.error();
  auto s = decodeProxySetting(text.value());
  if (!s) return Error("the proxy setting " + path + " is damaged");
  return *s;
}

Status writeSystemProxySetting(const ProxySetting& setting) {
  const char* file = std::getenv("KESTROVA_SYSTEM_PROXY_FILE");
  bool useFile = file && *file;
  if (!useFile && desktopHasProxySetting()) return writeDesktop(setting);
  std::string path = useFile ? std::string(file) : stateFile();
  auto slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0) {
    auto made = posix::makeDirs(path.substr(0, slash));
    if (!made) return made;
  }
  return posix::writeFileAtomic(path, encodeProxySetting(setting), 0600);
}

}  // namespace ks::sys
