#pragma once
// The DNS entries: app-wide in the patch configuration (15 of the keys, no quick edit) or one
// profile's (all 31, with the profile's DNS issues and quick edit); the nameserver-policy field
// and the notes on entries that an enabled module takes over.
#include "verdane/views/config/override/override_editor.h"

namespace ks::views {

// The DNS OverrideSpec over a target; `only` narrows and orders the offered keys (all 31 without it).
class DnsEntriesSpec : public OverrideSpec<DnsOverrideKey, Dns> {
 public:
  DnsEntriesSpec(OverrideTarget<DnsOverrideKey, Dns> target, std::optional<DnsOverrideKeys> only = std::nullopt)
      : target_(std::move(target)), only_(std::move(only)) {}
  const OverrideTarget<DnsOverrideKey, Dns>& target() const override { return target_; }
  QList<DnsOverrideKey> values() const override;
  Dns defaults() const override { return Dns{}; }
  QString label(DnsOverrideKey key, const AppLocalizations& l) const override;
  LabelFn description(DnsOverrideKey key) const override;
  QString sectionOf(DnsOverrideKey key, const AppLocalizations& l) const override;
  // The lines of the section's nameserver, default-nameserver, fake-ip-filter and policy entries
  // that a module replaces.
  QStringList notesOf(tk::WatchRef& ref, const QList<DnsOverrideKey>& keys, const AppLocalizations& l) const override;
  OverrideFieldPtr<DnsOverrideKey, Dns> fieldOf(DnsOverrideKey key) const override;
  QString title(const AppLocalizations&) const override { return QStringLiteral("DNS"); }
  tessel::IllustrationPtr illustration() const override;

 private:
  OverrideTarget<DnsOverrideKey, Dns> target_;
  std::optional<DnsOverrideKeys> only_;
};

// One profile's DNS entries, with quick edit.
class ProfileDnsEntriesSpec final : public DnsEntriesSpec, public OverrideQuickEdit<DnsOverrideKey, Dns> {
 public:
  explicit ProfileDnsEntriesSpec(int64_t profileId);
  const OverrideQuickEdit<DnsOverrideKey, Dns>* quickEdit() const override { return this; }
  QString overrideYaml(const Dns& model, const DnsOverrideKeys& keys) const override;
  OverridePair<DnsOverrideKey, Dns> applyOverrideYaml(const Dns& model, const QString& text) const override;
  EditorSchema schema() const override { return EditorSchema::dns; }
};

// The row titles, section names and help texts of the keys.
QString dnsOverrideLabel(DnsOverrideKey key, const AppLocalizations& l);
QString dnsOverrideSection(DnsOverrideKey key, const AppLocalizations& l);
LabelFn dnsOverrideDescription(DnsOverrideKey key);

// The app-wide and per-profile targets.
OverrideTarget<DnsOverrideKey, Dns> patchDnsTarget();
OverrideTarget<DnsOverrideKey, Dns> profileDnsTarget(int64_t profileId);

// A map of texts to texts (a nameserver policy): the row shows "None" or the entry count and
// opens the map editor; a saved map that differs is written.
class PolicyOverrideField final : public ValueOverrideField<DnsOverrideKey, Dns, OrderedMap<QString, QString>> {
 public:
  tk::ViewPtr build(const OverrideTarget<DnsOverrideKey, Dns>& target, tk::ViewPtr remove, LabelFn label) const override;
  LabelFn description;
};

// The page: no id, the app-wide entries; else the profile's.
tk::ViewPtr dnsView(std::optional<int64_t> profileId = std::nullopt);

}  // namespace ks::views
