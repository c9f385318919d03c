#pragma once
// One profile's NTP entries, with the profile's NTP issues and quick edit.
#include "verdane/views/config/override/override_editor.h"

namespace ks::views {

class NtpEntriesSpec final : public OverrideSpec<NtpOverrideKey, Ntp>, public OverrideQuickEdit<NtpOverrideKey, Ntp> {
 public:
  explicit NtpEntriesSpec(int64_t profileId);
  const OverrideTarget<NtpOverrideKey, Ntp>& target() const override { return target_; }
  QList<NtpOverrideKey> values() const override;
  Ntp defaults() const override { return Ntp{}; }
  QString label(NtpOverrideKey key, const AppLocalizations& l) const override;
  LabelFn description(NtpOverrideKey key) const override;
  OverrideFieldPtr<NtpOverrideKey, Ntp> fieldOf(NtpOverrideKey key) const override;
  QString title(const AppLocalizations&) const override { return QStringLiteral("NTP"); }
  tessel::IllustrationPtr illustration() const override;
  const OverrideQuickEdit<NtpOverrideKey, Ntp>* quickEdit() const override { return this; }
  QString overrideYaml(const Ntp& model, const NtpOverrideKeys& keys) const override;
  OverridePair<NtpOverrideKey, Ntp> applyOverrideYaml(const Ntp& model, const QString& text) const override;
  EditorSchema schema() const override { return EditorSchema::ntp; }

 private:
  OverrideTarget<NtpOverrideKey, Ntp> target_;
};

QString ntpOverrideLabel(NtpOverrideKey key, const AppLocalizations& l);

tk::ViewPtr ntpView(int64_t profileId);

}  // namespace ks::views
