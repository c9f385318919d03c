// The library's desktop services on Windows: the Run key, code-page conversion, GDI font
// families, the WLAN service and the adapter list.
#include "native/hostlink/desktop_services.h"
#include "platform/system/text.h"
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>
#include <wlanapi.h>
#include <shlobj.h>
#include <cstring>
#include <functional>
#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>

namespace hostlink::desktop {

namespace {
const wchar_t* kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

std::wstring runCommand(const std::string& executable) { return L"\"" + ks::sys::toWide(executable) + L"\""; }

int CALLBACK collectFamily(const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM data) {
  auto* names = reinterpret_cast<std::set<std::string>*>(data);
  if (font->lfFaceName[0] != L'@') names->insert(ks::sys::fromWide(font->lfFaceName));
  return 1;
}

std::optional<UINT> codePageOf(std::string label) {
  std::transform(label.begin(), label.end(), label.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  static const std::map<std::string, UINT> pages = {
      {"utf-8", CP_UTF8},        {"utf8", CP_UTF8},          {"gbk", 936},          {"gb2312", 936},
      {"gb18030", 54936},        {"big5", 950},              {"shift_jis", 932},    {"shift-jis", 932},
      {"sjis", 932},             {"euc-jp", 20932},          {"euc-kr", 949},       {"iso-8859-1", 28591},
      {"latin1", 28591},         {"windows-1252", 1252},     {"windows-1251", 1251}, {"koi8-r", 20866},
      {"iso-8859-2", 28592},     {"iso-8859-15", 28605},     {"us-ascii", 20127},   {"utf-16le", 1200},
  };
  auto it = pages.find(label);
  if (it == pages.end()) return std::nullopt;
  return it->second;
}
}  // namespace

bool isAutostartEnabled(const std::string& name, const std::string& executable) {
  wchar_t value[2048];
  DWORD size = sizeof(value);
  DWORD type = 0;
  if (RegGetValueW(HKEY_CURRENT_USER, kRunKey, ks::sys::toWide(name).c_str(), RRF_RT_REG_SZ, &type, value, &size) !=
      ERROR_SUCCESS)
    return false;
  return _wcsicmp(value, runCommand(executable).c_str()) == 0;
}

bool setAutostart(const std::string& name, const std::string&, const std::string& executable, bool enabled) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return false;
  std::wstring valueName = ks::sys::toWide(name);
  LSTATUS rc;
  if (enabled) {
    std::wstring command = runCommand(executable);
    rc = RegSetValueExW(key, valueName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                        DWORD((command.size() + 1) * sizeof(wchar_t)));
  } else {
    rc = RegDeleteValueW(key, valueName.c_str());
    if (rc == ERROR_FILE_NOT_FOUND) rc = ERROR_SUCCESS;
  }
  RegCloseKey(key);
  return rc == ERROR_SUCCESS;
}

std::optional<std::vector<uint8_t>> transcodeToUtf8(const std::vector<uint8_t>& bytes, const std::string& label,
                                                    bool lossy) {
  auto page = codePageOf(label);
  if (!page) return std::nullopt;
  if (bytes.empty()) return std::vector<uint8_t>{};
  std::wstring units;
  if (*page == 1200) {
    units.assign(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / 2);
  } else {
    DWORD flags = lossy || *page == 54936 ? 0 : MB_ERR_INVALID_CHARS;
    int n = MultiByteToWideChar(*page, flags, reinterpret_cast<const char*>(bytes.data()), int(bytes.size()), nullptr, 0);
    if (n <= 0) return std::nullopt;
    units.resize(size_t(n));
    MultiByteToWideChar(*page, flags, reinterpret_cast<const char*>(bytes.data()), int(bytes.size()), units.data(), n);
  }
  std::string out = ks::sys::fromWide(units);
  return std::vector<uint8_t>(out.begin(), out.end());
}

std::vector<std::string> fontFamilies() {
  HDC dc = GetDC(nullptr);
  if (!dc) throw std::runtime_error("no display context for the font list");
  LOGFONTW query{};
  query.lfCharSet = DEFAULT_CHARSET;
  std::set<std::string> names;
  EnumFontFamiliesExW(dc, &query, &collectFamily, reinterpret_cast<LPARAM>(&names), 0);
  ReleaseDC(nullptr, dc);
  return {names.begin(), names.end()};
}

// The icon is drawn into a 32-bit top-down DIB and written as a BMP with an alpha mask
// (BITMAPV5HEADER), which the app reads as an image.
std::optional<std::string> appIconFile(const std::string& executable, uint32_t sizePixels, const std::string& folder) {
  std::wstring path = ks::sys::toWide(executable);
  if (path.find(L'\\') == std::wstring::npos && path.find(L'/') == std::wstring::npos) return std::nullopt;
  HICON icon = nullptr;
  if (SHDefExtractIconW(path.c_str(), 0, 0, &icon, nullptr, MAKELONG(sizePixels, 0)) != S_OK || !icon)
    return std::nullopt;
  const int n = int(sizePixels);
  BITMAPV5HEADER h{};
  h.bV5Size = sizeof(h);
  h.bV5Width = n;
  h.bV5Height = -n;
  h.bV5Planes = 1;
  h.bV5BitCount = 32;
  h.bV5Compression = BI_BITFIELDS;
  h.bV5RedMask = 0x00ff0000;
  h.bV5GreenMask = 0x0000ff00;
  h.bV5BlueMask = 0x000000ff;
  h.bV5AlphaMask = 0xff000000;
  h.bV5CSType = 0x73524742;  // LCS_sRGB, spelt out: the header's multi-character constant warns
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP dib = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&h), DIB_RGB_COLORS, &bits, nullptr, 0);
  ReleaseDC(nullptr, screen);
  std::optional<std::string> written;
  if (dib && bits) {
    HGDIOBJ old = SelectObject(dc, dib);
    std::memset(bits, 0, size_t(n) * size_t(n) * 4);
    DrawIconEx(dc, 0, 0, icon, n, n, 0, nullptr, DI_NORMAL);
    SelectObject(dc, old);
    std::hash<std::string> hash;
    std::string file = folder + "\\" + std::to_string(hash(executable)) + "_" + std::to_string(n) + ".bmp";
    BITMAPFILEHEADER fh{};
    fh.bfType = 0x4D42;
    fh.bfOffBits = sizeof(fh) + sizeof(h);
    fh.bfSize = fh.bfOffBits + DWORD(n * n * 4);
    std::wstring wfile = ks::sys::toWide(file), tmp = wfile + L".tmp";
    HANDLE out = CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) {
      DeleteObject(dib);
      DeleteDC(dc);
      DestroyIcon(icon);
      throw std::runtime_error("cannot write the icon file " + file);
    }
    DWORD done = 0;
    bool ok = WriteFile(out, &fh, sizeof(fh), &done, nullptr) && WriteFile(out, &h, sizeof(h), &done, nullptr) &&
              WriteFile(out, bits, DWORD(n * n * 4), &done, nullptr) && FlushFileBuffers(out);
    CloseHandle(out);
    if (ok && MoveFileExW(tmp.c_str(), wfile.c_str(), MOVEFILE_REPLACE_EXISTING)) written = file;
    else DeleteFileW(tmp.c_str());
  }
  if (dib) DeleteObject(dib);
  DeleteDC(dc);
  DestroyIcon(icon);
  if (!written && dib) throw std::runtime_error("cannot write the icon file in " + folder);
  return written;
}

int32_t wifiPermission() { return 0; }

std::optional<std::string> currentWifiSsid() {
  HANDLE client = nullptr;
  DWORD version = 0;
  if (WlanOpenHandle(2, nullptr, &version, &client) != ERROR_SUCCESS) return std::nullopt;
  std::optional<std::string> ssid;
  PWLAN_INTERFACE_INFO_LIST list = nullptr;
  if (WlanEnumInterfaces(client, nullptr, &list) == ERROR_SUCCESS) {
    for (DWORD i = 0; i < list->dwNumberOfItems && !ssid; ++i) {
      if (list->InterfaceInfo[i].isState != wlan_interface_state_connected) continue;
      PWLAN_CONNECTION_ATTRIBUTES attrs = nullptr;
      DWORD size = 0;
      if (WlanQueryInterface(client, &list->InterfaceInfo[i].InterfaceGuid, wlan_intf_opcode_current_connection,
                             nullptr, &size, reinterpret_cast<PVOID*>(&attrs), nullptr) == ERROR_SUCCESS) {
        const auto& s = attrs->wlanAssociationAttributes.dot11Ssid;
        ssid = std::string(reinterpret_cast<const char*>(s.ucSSID), s.uSSIDLength);
        WlanFreeMemory(attrs);
      }
    }
    WlanFreeMemory(list);
  }
  WlanCloseHandle(client, nullptr);
  return ssid;
}

NetworkFlags networkFlags() {
  NetworkFlags flags;
  ULONG size = 16384;
  std::vector<uint8_t> buffer(size);
  ULONG rc = GetAdaptersAddresses(AF_UNSPEC, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST, nullptr,
                                  reinterpret_cast<PIP_ADAPTER_ADDRESSES>(buffer.data()), &size);
  if (rc == ERROR_BUFFER_OVERFLOW) {
    buffer.resize(size);
    rc = GetAdaptersAddresses(AF_UNSPEC, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST, nullptr,
                              reinterpret_cast<PIP_ADAPTER_ADDRESSES>(buffer.data()), &size);
  }
  if (rc != NO_ERROR) return flags;
  for (auto* a = reinterpret_cast<PIP_ADAPTER_ADDRESSES>(buffer.data()); a; a = a->Next) {
    if (a->OperStatus != IfOperStatusUp) continue;
    if (a->IfType == IF_TYPE_IEEE80211) flags.wifi = true;
    if (a->IfType == IF_TYPE_PPP || a->IfType == IF_TYPE_TUNNEL) flags.vpn = true;
  }
  return flags;
}

std::filesystem::path dataHomePath() {
  if (const wchar_t* env = _wgetenv(L"KESTROVA_HOME"); env && *env) return env;
  std::filesystem::path home;
  PWSTR local = nullptr;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local))) home = std::filesystem::path(local) / L"Kestrova";
  CoTaskMemFree(local);
  return home;
}

std::filesystem::path staleProxyMarkerPath() {
  const std::filesystem::path home = dataHomePath();
  return home.empty() ? home : home / L"system_proxy_active.marker";
}

bool replaceWithNewFile(const std::filesystem::path& path, const std::string& bytes) {
  // CREATE_NEW fails on any name already there, a link included; the folder is this user's.
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  for (unsigned attempt = 0; attempt < 16; ++attempt) {
    const std::wstring tmp = path.wstring() + L"." + std::to_wstring(GetCurrentProcessId()) + L"-" +
                             std::to_wstring(now.QuadPart + attempt) + L".tmp";
    HANDLE out = CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_EXISTS) continue;
      return false;
    }
    bool ok = true;
    for (size_t off = 0; ok && off < bytes.size();) {
      DWORD wrote = 0;
      const DWORD chunk = DWORD(std::min<size_t>(bytes.size() - off, 1u << 20));
      ok = WriteFile(out, bytes.data() + off, chunk, &wrote, nullptr) && wrote > 0;
      off += wrote;
    }
    ok = ok && FlushFileBuffers(out);
    ok = CloseHandle(out) && ok;
    ok = ok && MoveFileExW(tmp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!ok) DeleteFileW(tmp.c_str());
    return ok;
  }
  return false;
}

}  // namespace hostlink::desktop
