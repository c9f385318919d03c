#include "verdane/views/config/override/ntp_view.h"

#include "verdane/l10n/app_localizations.h"
#include "verdane/providers/custom_data.h"
#include "verdane/widgets/glyphs.h"
#include "verdane/widgets/validators.h"

namespace ks::views {

using NtpKey = NtpOverrideKey;
using NtpModel = Ntp;

namespace {

OverrideTarget<NtpKey, NtpModel> profileNtpTarget(int64_t profileId) {
  ProfileOverrideTarget<NtpKey, NtpModel> t;
  t.profileId = profileId;
  t.issues = [profileId](tk::WatchRef& ref) {
    return ref.watch(sc::select(customProfileIssuesProvider(profileId), [](const CustomProfileIssues& i) { return i.ntp; }));
  };
  t.read = [](const ProfileOverrides& o) { return OverridePair<NtpKey, NtpModel>{o.ntpOverrideKeys, o.ntp}; };
  t.write = [](const ProfileOverrides& o, const OverridePair<NtpKey, NtpModel>& pair) {
    ProfileOverrides next = o;
    next.ntp = pair.model;
    next.ntpOverrideKeys = pair.keys;
    return next;
  };
  return t;
}

}  // namespace

NtpEntriesSpec::NtpEntriesSpec(int64_t profileId) : target_(profileNtpTarget(profileId)) {}

QList<NtpKey> NtpEntriesSpec::values() const {
  const std::vector<NtpKey> all = enumValues<NtpKey>();
  return QList<NtpKey>(all.begin(), all.end());
}

QString ntpOverrideLabel(NtpKey key, const AppLocalizations& l) {
  switch (key) {
    case NtpKey::enable: return l.status();
    case NtpKey::server: return l.server();
    case NtpKey::port: return l.port();
    case NtpKey::interval: return l.ntpInterval();
    case NtpKey::dialerProxy: return l.dialerProxy();
    case NtpKey::writeToSystem: return l.writeToSystem();
  }
  return enumWire(key);
}

QString NtpEntriesSpec::label(NtpKey key, const AppLocalizations& l) const { return ntpOverrideLabel(key, l); }

LabelFn NtpEntriesSpec::description(NtpKey key) const {
  if (key == NtpKey::writeToSystem) return [](const AppLocalizations& l) { return l.writeToSystemDesc(); };
  return {};
}

OverrideFieldPtr<NtpKey, NtpModel> NtpEntriesSpec::fieldOf(NtpKey key) const {
  switch (key) {
    case NtpKey::enable: return toggleField<NtpKey, NtpModel>(&NtpModel::enable);
    case NtpKey::server:
      return textField<NtpKey, NtpModel>(
          &NtpModel::server, 512, [](const QString& t, const AppLocalizations& l) { return widgets::validateHost(t, l); }, true);
    case NtpKey::port: return numberField<NtpKey, NtpModel>(&NtpModel::port, 1, 65535, 5);
    case NtpKey::interval: return numberField<NtpKey, NtpModel>(&NtpModel::interval, 1, 2147483647, 10);
    // The name of a proxy or group of the profile; the profile's issue checks look at it.
    case NtpKey::dialerProxy: return textField<NtpKey, NtpModel>(&NtpModel::dialerProxy, 64, {}, true);
    case NtpKey::writeToSystem: return toggleField<NtpKey, NtpModel>(&NtpModel::writeToSystem);
  }
  return toggleField<NtpKey, NtpModel>(&NtpModel::enable);
}

tessel::IllustrationPtr NtpEntriesSpec::illustration() const {
  return widgets::NullStatusIllustration::of(widgets::NullStatusIllustration::Kind::ntp);
}

QString NtpEntriesSpec::overrideYaml(const Ntp& model, const NtpOverrideKeys& keys) const {
  return NtpOverride::overrideYaml(model, keys);
}

OverridePair<NtpKey, NtpModel> NtpEntriesSpec::applyOverrideYaml(const Ntp& model, const QString& text) const {
  auto [keys, ntp] = NtpOverride::applyOverrideYaml(model, text);
  return {keys, ntp};
}

tk::ViewPtr ntpView(int64_t profileId) { return tk::mk<OverrideView<NtpKey, NtpModel>>(std::make_shared<NtpEntriesSpec>(profileId)); }

}  // namespace ks::views
