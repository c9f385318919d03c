#include <windows.h>

#include <thread>

#include "platform/system/apps_theme.h"

namespace ks::sys {

namespace {
const wchar_t kPersonalize[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
}  // namespace

Result<std::optional<bool>> appsPreferDark() {
  DWORD data = 0;
  DWORD size = sizeof data;
  const LSTATUS rc = RegGetValueW(HKEY_CURRENT_USER, kPersonalize, L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &data,
                                  &size);
  if (rc == ERROR_FILE_NOT_FOUND || rc == ERROR_PATH_NOT_FOUND) return std::optional<bool>{};
  if (rc != ERROR_SUCCESS) return Error::os(rc);
  return std::optional<bool>(data == 0);
}

struct AppsThemeWatch::State {
  HKEY key = nullptr;
  HANDLE changedEvent = nullptr;
  HANDLE stopEvent = nullptr;
  std::thread thread;
};

AppsThemeWatch::AppsThemeWatch(std::function<void()> changed) : s_(std::make_unique<State>()) {
  // The key is made when missing, so that the first setting written is seen.
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kPersonalize, 0, nullptr, 0, KEY_NOTIFY | KEY_QUERY_VALUE, nullptr, &s_->key,
                      nullptr) != ERROR_SUCCESS) {
    s_->key = nullptr;
    return;
  }
  s_->changedEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  s_->stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  auto arm = [](State* s) {
    return RegNotifyChangeKeyValue(s->key, FALSE, REG_NOTIFY_CHANGE_LAST_SET, s->changedEvent, TRUE) == ERROR_SUCCESS;
  };
  // Armed before the constructor returns: a change right after it is seen.
  if (!arm(s_.get())) return;
  State* s = s_.get();
  s_->thread = std::thread([s, arm, changed = std::move(changed)] {
    for (;;) {
      HANDLE both[2] = {s->stopEvent, s->changedEvent};
      if (WaitForMultipleObjects(2, both, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) return;
      // Armed again first, so that a change while `changed` runs is not missed.
      if (!arm(s)) return;
      changed();
    }
  });
}

AppsThemeWatch::~AppsThemeWatch() {
  if (s_->thread.joinable()) {
    SetEvent(s_->stopEvent);
    s_->thread.join();
  }
  if (s_->changedEvent) CloseHandle(s_->changedEvent);
  if (s_->stopEvent) CloseHandle(s_->stopEvent);
  if (s_->key) RegCloseKey(s_->key);
}

bool AppsThemeWatch::active() const { return s_->thread.joinable(); }

}  // namespace ks::sys
