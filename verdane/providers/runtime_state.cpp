/*
 * Keeps the app's changing runtime state in notifiers, with small providers derived from them, and
 * turns a whole AppState into overrides for them. Several notifiers hold private bookkeeping
 * beside the published value (counts, tokens, a working map) and publish only when the visible
 * result differs. Changes of the core status also drive some of them, clearing the stop reason or
 * dropping updates that depended on the core.
 */
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/runtime_feeds.h"
#include "verdane/providers/shared_desktop.h"
#include "platform/base/redact.h"
#include "verdane/core/core_provider.h"
#include "verdane/models/app/app_enums.h"
#include <cmath>

namespace ks {

std::optional<QString> CoreStopReason::build(sc::Ref ref) {
  // The reason lasts only while the core stays disconnected; the first step towards a new
  // connection drops it.
  ref.listen(coreStatusProvider, [this](const std::optional<CoreStatus>&, const CoreStatus& next) {
    if (next != CoreStatus::disconnected) setValue(std::nullopt);
  });
  return std::nullopt;
}

bool AppVisible::build(sc::Ref ref) {
  ref.listen(screensSeenProvider, [this](const std::optional<bool>&, const bool& seen) { setValue(shown_ && seen); });
  return shown_ && ref.read(screensSeenProvider);
}

void AppVisible::setShown(bool shown) {
  // Kept apart from the published value, which is false when either half is: screens coming back
  // into view must not show an app that was hidden with setShown(false).
  shown_ = shown;
  setValue(shown_ && ref().read(screensSeenProvider));
}

QCoro::Task<void> Providers::syncProviders() {
  // Taken before the wait, because this notifier may be gone by the time the core answers; the
  // answer is then dropped.
  auto self = guard();
  core::CoreController* core = ref().read(core::coreHandlerProvider);
  QList<core::ExternalProvider> answer = co_await core->handler().getExternalProviders();
  if (self) setValue(std::move(answer));
}

// Replaces the entry of the same name in place, keeping the order; an unknown name is ignored, not
// appended.
void Providers::setProvider(const std::optional<core::ExternalProvider>& provider) {
  if (!provider) return;
  QList<core::ExternalProvider> list = state();
  for (auto& p : list)
    if (p.name == provider->name) {
      p = *provider;
      setValue(std::move(list));
      return;
    }
}

double viewWidth(sc::Ref ref) { return ref.watch(viewSizeProvider).width; }

ViewMode viewModeOf(double w) { return viewModeForWidth(w); }
ViewMode viewMode(sc::Ref ref) { return viewModeOf(ref.watch(viewWidthProvider)); }
bool isMobileView(sc::Ref ref) { return ref.watch(viewModeProvider) == ViewMode::mobile; }

// Each inner map is copied too, so that writing through the result does not reach the maps of the
// source.
DelayMap delaysSnapshot(const DelayMap& delays) {
  DelayMap out;
  for (const auto& [url, byName] : delays) out.insert(url, byName.ownCopy());
  return out;
}

void DelayDataSource::setDelays(const QList<core::Delay>& delays) {
  // Written in place only while the state is still a view of it.
  if (!owned_ || !state().sharesStorageWith(*owned_)) owned_ = delaysSnapshot(state());
  bool changed = false;
  for (const auto& d : delays) {
    auto* inner = owned_->findThrough(d.url);
    // An equal result is skipped, so a batch of repeats publishes nothing; a failure after a
    // stored result differs from it and overwrites it.
    const auto* stored = inner ? inner->find(d.name) : nullptr;
    // A failure for a proxy without a result adds nothing.
    if (stored ? *stored == d.value : !d.value) continue;
    if (!inner) {
      owned_->insertThrough(d.url, {});
      inner = owned_->findThrough(d.url);
    }
    inner->insertThrough(d.name, d.value);
    changed = true;
  }
  if (changed) setValue(*owned_);
}

// The separator keeps pairs apart: without it "ab" with "c" and "a" with "bc" would share the key
// "abc".
QString delayTestKey(const QString& testUrl, const QString& proxyName) {
  return testUrl + QChar(u'\0') + proxyName;
}

namespace {
// A count that reaches zero is removed, so that contains() means "at least one" in apply().
void decrement(QHash<QString, int>& counts, const QString& key) {
  auto it = counts.find(key);
  if (it == counts.end()) return;
  if (--it.value() <= 0) counts.erase(it);
}
}  // namespace

// Counts overlapping tests per key. A finished test gives up both its start and its acquisition, a
// released one only its acquisition. Two acquired and one started show as running; when that one
// finishes, one acquisition is left and the key shows as queued; releasing it removes the key.
void PendingDelayTests::apply(const QStringList& acquired, const QStringList& started, const QStringList& finished,
                              const QStringList& released) {
  QStringList touched;
  auto touch = [&touched](const QString& k) {
    if (!touched.contains(k)) touched << k;
  };
  for (const auto& k : acquired) {
    ++acquired_[k];
    touch(k);
  }
  for (const auto& k : started) {
    // A start without an acquisition, as after clear(), is not counted; its later finish then
    // finds no counts to lower.
    if (!acquired_.contains(k)) continue;
    ++started_[k];
    touch(k);
  }
  for (const auto& k : finished) {
    decrement(started_, k);
    decrement(acquired_, k);
    touch(k);
  }
  for (const auto& k : released) {
    decrement(acquired_, k);
    touch(k);
  }
  // Phases are compared only after all four lists are counted, so a key acquired and finished in
  // the same call publishes nothing.
  bool changed = false;
  for (const auto& k : touched) {
    std::optional<DelayTestPhase> phase;
    if (acquired_.contains(k)) phase = started_.contains(k) ? DelayTestPhase::running : DelayTestPhase::queued;
    auto it = published_.find(k);
    const std::optional<DelayTestPhase> was = it == published_.end() ? std::nullopt : std::optional(it.value());
    // Past this check an empty phase means the key was published, so the erase below has a valid
    // iterator.
    if (was == phase) continue;
    if (phase) published_.insert(k, *phase);
    else published_.erase(it);
    changed = true;
  }
  if (changed) setValue(published_);
}

void PendingDelayTests::clear() {
  // A key is published only while it has an acquisition, so with none there is nothing to take
  // back.
  if (acquired_.isEmpty()) return;
  acquired_.clear();
  started_.clear();
  published_.clear();
  setValue(published_);
}

// Works as a claim: the first caller gets true, and others get false until stop() frees the group.
bool DelayTestingGroups::start(const QString& group) {
  if (state().contains(group)) return false;
  OrderedSet<QString> next = state();
  next.insert(group);
  setValue(std::move(next));
  return true;
}

void DelayTestingGroups::stop(const QString& group) {
  if (!state().contains(group)) return;
  OrderedSet<QString> next;
  for (const auto& g : state())
    if (g != group) next.insert(g);
  setValue(std::move(next));
}

// Answers the number before the increment: at 4 it returns 4 and leaves 5.
int64_t SortNum::add() {
  const int64_t before = state();
  setValue(before + 1);
  return before;
}

OrderedSet<QString> UpdatingKeys::build(sc::Ref ref) {
  ref.listen(coreStatusProvider, [this](const std::optional<CoreStatus>&, const CoreStatus& next) {
    if (next == CoreStatus::connected) return;
    QStringList core;
    // Collected first, because discard() replaces the state this loop walks over. Local updates go
    // on without the core.
    for (const auto& k : state())
      if (scopes_.value(k, UpdatingScope::local) == UpdatingScope::core) core << k;
    discard(core);
  });
  return {};
}

int64_t UpdatingKeys::start(const QString& key, UpdatingScope scope) {
  // Tokens are not reused, so a late stop cannot end a newer update: if token 1 was discarded and
  // the key started again with 2, stopping 1 leaves 2 in place.
  const int64_t token = ++counter_;
  tokens_[key].insert(token);
  // The scope belongs to the key, not the token: the latest start decides it for all updates of
  // that key.
  scopes_[key] = scope;
  if (!state().contains(key)) {
    OrderedSet<QString> next = state();
    next.insert(key);
    setValue(std::move(next));
  }
  return token;
}

void UpdatingKeys::stop(const QString& key, int64_t token) {
  auto it = tokens_.find(key);
  if (it == tokens_.end()) return;
  it.value().remove(token);
  // The key stays marked until its last token is returned: with 1 and 2 out, stopping 1 changes
  // nothing visible.
  if (it.value().isEmpty()) discard({key});
}

void UpdatingKeys::stopKeys(const QStringList& keys) { discard(keys); }

void UpdatingKeys::discard(const QStringList& keys) {
  if (keys.isEmpty()) return;
  for (const auto& k : keys) {
    tokens_.remove(k);
    scopes_.remove(k);
  }
  OrderedSet<QString> next;
  for (const auto& k : state())
    if (!keys.contains(k)) next.insert(k);
  // The new set is a subset of the old one, so comparing sizes is enough to tell whether a key
  // went.
  if (next.size() < state().size()) setValue(std::move(next));
}

bool isUpdating(sc::Ref ref, QString key) {
  return ref.watch(sc::select(updatingKeysProvider, [key](const OrderedSet<QString>& keys) { return keys.contains(key); }));
}

std::vector<sc::Override> buildAppStateOverrides(const AppState& s) {
  // AppState carries these as JSON, while the provider holds decoded objects.
  QList<core::ExternalProvider> providers;
  for (const auto& j : s.providers) providers << core::ExternalProvider::ksReadJson(j);
  return {sc::overrideWithValue(initProvider, s.isInit),
          sc::overrideWithValue(currentPageLabelProvider, s.pageLabel),
          sc::overrideWithValue(packagesProvider, s.packages),
          sc::overrideWithValue(sortNumProvider, s.sortNum),
          sc::overrideWithValue(viewSizeProvider, s.viewSize),
          sc::overrideWithValue(sideWidthProvider, s.sideWidth),
          sc::overrideWithValue(delayDataSourceProvider, s.delayMap),
          sc::overrideWithValue(groupsProvider, s.groups),
          sc::overrideWithValue(systemBrightnessProvider, s.brightness),
          sc::overrideWithValue(runTimeProvider, s.runTime),
          sc::overrideWithValue(providersProvider, providers),
          sc::overrideWithValue(localIpProvider, s.localIp),
          sc::overrideWithValue(requestsProvider, s.requests),
          sc::overrideWithValue(versionProvider, s.version),
          sc::overrideWithValue(logsProvider, s.logs),
          sc::overrideWithValue(trafficsProvider, s.traffics),
          sc::overrideWithValue(totalTrafficProvider, s.totalTraffic),
          sc::overrideWithValue(authorizedTunEnableProvider, s.authorizedTunEnable),
          sc::overrideWithValue(systemUiOverlayStyleStateProvider, s.systemUiOverlayStyle),
          sc::overrideWithValue(coreStatusProvider, s.coreStatus)};
}

}  // namespace ks
