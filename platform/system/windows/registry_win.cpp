#include <windows.h>

#include "platform/system/registry.h"
#include "platform/system/text.h"

namespace ks::sys {

Status setVolatileMachineDword(const std::string& keyPath, const std::string& name, uint32_t value) {
  std::u16string path = toWideText(keyPath);
  std::u16string valueName = toWideText(name);
  HKEY key = nullptr;
  LSTATUS rc = RegCreateKeyExW(HKEY_LOCAL_MACHINE, reinterpret_cast<const wchar_t*>(path.c_str()), 0, nullptr,
                               REG_OPTION_VOLATILE, KEY_SET_VALUE, nullptr, &key, nullptr);
  if (rc != ERROR_SUCCESS) return Error::os(rc);
  DWORD data = value;
  rc = RegSetValueExW(key, reinterpret_cast<const wchar_t*>(valueName.c_str()), 0, REG_DWORD,
                      reinterpret_cast<const BYTE*>(&data), sizeof data);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS) return Error::os(rc);
  return {};
}

Result<std::optional<uint32_t>> readMachineDword(const std::string& keyPath, const std::string& name) {
  std::u16string path = toWideText(keyPath);
  std::u16string valueName = toWideText(name);
  DWORD data = 0;
  DWORD size = sizeof data;
  LSTATUS rc = RegGetValueW(HKEY_LOCAL_MACHINE, reinterpret_cast<const wchar_t*>(path.c_str()),
                            reinterpret_cast<const wchar_t*>(valueName.c_str()), RRF_RT_REG_DWORD, nullptr, &data,
                            &size);
  if (rc == ERROR_FILE_NOT_FOUND || rc == ERROR_PATH_NOT_FOUND) return std::optional<uint32_t>{};
  if (rc != ERROR_SUCCESS) return Error::os(rc);
  return std::optional<uint32_t>(data);
}

Status deleteMachineKey(const std::string& keyPath) {
  std::u16string path = toWideText(keyPath);
  LSTATUS rc = RegDeleteKeyW(HKEY_LOCAL_MACHINE, reinterpret_cast<const wchar_t*>(path.c_str()));
  if (rc != ERROR_SUCCESS) return Error::os(rc);
  return {};
}

}  // namespace ks::sys
