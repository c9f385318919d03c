/*
 * Joins the separate settings groups into one Config and saves it when it changes.
 * buildConfigOverrides seeds the groups from a stored record, buildConfigFromSettings gathers them
 * again, and ConfigSaver listens to the result. Its saves, delayed or direct, all pass through
 * save, which uses the last text and two counters to decide whether a write is needed and whether
 * its outcome still counts.
 */
#include "verdane/models/app/settings/settings_providers.h"
#include "platform/runtime/timing.h"
#include "platform/base/logger.h"

namespace ks {

ThemeProps ThemeSetting::build(sc::Ref) {
  ThemeProps t;
  t.primaryColor.reset();
  return t;
}

void PatchClashConfigSetting::setValue(PatchClashConfig next) {
  // With 7890 in force, a record asking for 70000 is stored with 7890 and its other fields as
  // given.
  if (next.mixedPort < 1 || next.mixedPort > 65535) {
    const int64_t current = this->state().mixedPort;
    commonPrint().log(QStringLiteral("mixed-port %1 refused, kept %2").arg(next.mixedPort).arg(current), LogLevel::warning);
    next.mixedPort = current;
  }
  this->setState(std::move(next));
}

// Must name the same groups as buildConfigOverrides: one left out here would be saved with its
// default value, one left out there would not be restored.
Config buildConfigFromSettings(sc::Ref ref) {
  Config c;
  c.appSettingProps = ref.watch(appSettingProvider);
  c.windowProps = ref.watch(windowSettingProvider);
  c.vpnProps = ref.watch(vpnSettingProvider);
  c.networkProps = ref.watch(networkSettingProvider);
  c.themeProps = ref.watch(themeSettingProvider);
  c.currentProfileId = ref.watch(currentProfileIdProvider);
  c.davProps = ref.watch(davSettingProvider);
  c.hotKeyActions = ref.watch(hotKeyActionsProvider);
  c.proxiesStyleProps = ref.watch(proxiesStyleSettingProvider);
  c.patchClashConfig = ref.watch(patchClashConfigProvider);
  c.excludeSSIDs = ref.watch(excludeSSIDsProvider);
  return c;
}

std::vector<sc::Override> buildConfigOverrides(const Config& c) {
  return {sc::overrideWithValue(appSettingProvider, c.appSettingProps),
          sc::overrideWithValue(windowSettingProvider, c.windowProps),
          sc::overrideWithValue(vpnSettingProvider, c.vpnProps),
          sc::overrideWithValue(networkSettingProvider, c.networkProps),
          sc::overrideWithValue(themeSettingProvider, c.themeProps),
          sc::overrideWithValue(currentProfileIdProvider, c.currentProfileId),
          sc::overrideWithValue(davSettingProvider, c.davProps),
          sc::overrideWithValue(hotKeyActionsProvider, c.hotKeyActions),
          sc::overrideWithValue(proxiesStyleSettingProvider, c.proxiesStyleProps),
          sc::overrideWithValue(patchClashConfigProvider, c.patchClashConfig),
          sc::overrideWithValue(excludeSSIDsProvider, c.excludeSSIDs)};
}

namespace {
const QString& kSaveKey = kSavePreferencesKey;
}

ConfigSaver::ConfigSaver(sc::Container& container, Writer write) : container_(container), write_(std::move(write)) {
  subscription_ = container_.listen(configProvider, [this](const std::optional<Config>& previous, const Config& next) {
    if (clearing_ || (previous && *previous == next)) return;
    // The task carries no record; debouncedSave reads the provider when it runs, so the newest
    // state is saved.
    rt::debouncer().call(kSaveKey, rt::ScheduledTask([this] { return debouncedSave(); }));
  });
}

ConfigSaver::~ConfigSaver() {
  *alive_ = false;
  // The pending task captures this, so it must not outlive the saver.
  rt::debouncer().cancel(kSaveKey);
}

QCoro::Task<bool> ConfigSaver::save(Config config) {
  // While the data is cleared the file is going away: a write now would bring the old settings back.
  if (clearing_) co_return false;
  const QString text = jsonText(config.toJson());
  if (text == lastText_) co_return true;
  // Once this write lands the file holds another text: a save of the one before writes again.
  lastText_.clear();
  const int64_t serial = ++saves_;
  // The counters are noted before the wait. If save 1 is still writing when save 2 starts, save 1
  // lands with serial 1 against saves_ 2 and leaves lastText_ alone.
  const int64_t generation = clears_;
  const std::shared_ptr<bool> alive = alive_;
  auto writing = write_(text);
  const bool written = co_await std::move(writing);
  // The saver may have been destroyed during the wait, so the local copy of the flag is tested
  // before a member is touched. After a failed write lastText_ stays empty, so the same text can
  // be tried again.
  if (!*alive || !written) co_return written;
  // A later save asked for meanwhile decides what the file ends with; a clearing begun meanwhile
  // leaves the file without this text, whenever the write landed.
  if (serial == saves_ && generation == clears_) lastText_ = text;
  ++writes_;
  co_return true;
}

QCoro::Task<> ConfigSaver::debouncedSave() {
  auto saving = save(container_.read(configProvider));
  co_await std::move(saving);
}

// A delayed save still pending is not cancelled; if it later finds the text already stored, it
// returns without writing.
QCoro::Task<bool> ConfigSaver::saveNow() {
  auto saving = save(container_.read(configProvider));
  co_return co_await std::move(saving);
}

void ConfigSaver::setClearing(bool clearing) {
  clearing_ = clearing;
  if (!clearing) return;
  // Makes a write already on its way fail the generation check in save, so its text is not
  // remembered as stored. Ending the clearing resets the flag alone and starts no save.
  ++clears_;
  rt::debouncer().cancel(kSaveKey);
  lastText_.clear();
}

}  // namespace ks
