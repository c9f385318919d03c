#include "verdane/views/config/override/ntp_view.h"

#include "verdane/l10n/app_localizations.h"
#include "verdane/providers/custom_data.h"
#include "verdane/widgets/glyphs.h"
#include "verdane/widgets/validators.h"

namespace ks::views {

using K = NtpOverrideKey;
using M = Ntp;

namespace {

OverrideTarget<K, M> profileNtpTarget(int64_t profileId) {
  ProfileOverrideTarget<K, M> t;
  t.profileId = profileId;
  t.issues = [profileId](tk::WatchRef& ref) {
    return ref.watch(sc::select(customProfileIssuesProvider(profileId), [](const CustomProfileIssues& i) { return i.ntp; }));
  };
  t.read = [](const ProfileOverrides& o) { return OverridePair<K, M>{o.ntpOverrideKeys, o.ntp}; };
  t.write = [](const ProfileOverrides& o, const OverridePair<K, M>& pair) {
    ProfileOverrides next = o;
    next.ntp = pair.model;
    next.ntpOverrideKeys = pair.keys;
    return next;
  };
  return t;
}

}  // namespace

NtpEntriesSpec::NtpEntriesSpec(int64_t profileId) : target_(profileNtpTarget(profileId)) {}

QList<K> NtpEntriesSpec::values() const {
  const std::vector<K> all = enumValues<K>();
  return QList<K>(all.begin(), all.end());
}

QString ntpOverrideLabel(K key, const AppLocalizations& l) {
  switch (key) {
    case K::enable: return l.status();
    case K::server: return l.server();
    case K::port: return l.port();
    case K::interval: return l.ntpInterval();
    case K::dialerProxy: return l.dialerProxy();
    case K::writeToSystem: return l.writeToSystem();
  }
  return enumWire(key);
}

QString NtpEntriesSpec::label(K key, const AppLocalizations& l) const { return ntpOverrideLabel(key, l); }

LabelFn NtpEntriesSpec::description(K key) const {
  if (key == K::writeToSystem) return [](const AppLocalizations& l) { return l.writeToSystemDesc(); };
  return {};
}

OverrideFieldPtr<K, M> NtpEntriesSpec::fieldOf(K key) const {
  switch (key) {
    case K::enable: return toggleField<K, M>(&M::enable);
    case K::server:
      return textField<K, M>(
          &M::server, 512, [](const QString& t, const AppLocalizations& l) { return widgets::validateHost(t, l); }, true);
    case K::port: return numberField<K, M>(&M::port, 1, 65535, 5);
    case K::interval: return numberField<K, M>(&M::interval, 1, 2147483647, 10);
    // The name of a proxy or group of the profile; the profile's issue checks look at it.
    case K::dialerProxy: return textField<K, M>(&M::dialerProxy, 64, {}, true);
    case K::writeToSystem: return toggleField<K, M>(&M::writeToSystem);
  }
  return toggleField<K, M>(&M::enable);
}

tessel::IllustrationPtr NtpEntriesSpec::illustration() const {
  return widgets::NullStatusIllustration::of(widgets::NullStatusIllustration::Kind::ntp);
}

QString NtpEntriesSpec::overrideYaml(const Ntp& model, const NtpOverrideKeys& keys) const {
  return NtpOverride::overrideYaml(model, keys);
}

OverridePair<K, M> NtpEntriesSpec::applyOverrideYaml(const Ntp& model, const QString& text) const {
  auto [keys, ntp] = NtpOverride::applyOverrideYaml(model, text);
  return {keys, ntp};
}

tk::ViewPtr ntpView(int64_t profileId) { return tk::mk<OverrideView<K, M>>(std::make_shared<NtpEntriesSpec>(profileId)); }

}  // namespace ks::views
