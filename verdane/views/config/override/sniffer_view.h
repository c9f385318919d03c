#pragma once
// One profile's sniffer entries, with quick edit; the HTTP, TLS and QUIC entries each open a small
// page of the protocol's ports and its override-destination choice.
#include "verdane/views/config/override/override_editor.h"

namespace ks::views {

class SnifferEntriesSpec final : public OverrideSpec<SnifferOverrideKey, Sniffer>,
                                 public OverrideQuickEdit<SnifferOverrideKey, Sniffer> {
 public:
  explicit SnifferEntriesSpec(int64_t profileId);
  const OverrideTarget<SnifferOverrideKey, Sniffer>& target() const override { return target_; }
  QList<SnifferOverrideKey> values() const override;
  Sniffer defaults() const override { return Sniffer{}; }
  QString label(SnifferOverrideKey key, const AppLocalizations& l) const override;
  LabelFn description(SnifferOverrideKey key) const override;
  // "Protocols" for the three protocol keys, "Options" for the others.
  QString sectionOf(SnifferOverrideKey key, const AppLocalizations& l) const override;
  OverrideFieldPtr<SnifferOverrideKey, Sniffer> fieldOf(SnifferOverrideKey key) const override;
  QString title(const AppLocalizations& l) const override;
  tessel::IllustrationPtr illustration() const override;
  const OverrideQuickEdit<SnifferOverrideKey, Sniffer>* quickEdit() const override { return this; }
  QString overrideYaml(const Sniffer& model, const SnifferOverrideKeys& keys) const override;
  OverridePair<SnifferOverrideKey, Sniffer> applyOverrideYaml(const Sniffer& model, const QString& text) const override;
  EditorSchema schema() const override { return EditorSchema::sniffer; }

 private:
  OverrideTarget<SnifferOverrideKey, Sniffer> target_;
};

QString snifferOverrideLabel(SnifferOverrideKey key, const AppLocalizations& l);

// A protocol's own override-destination choice: follow the sniffer's, on or off.
enum class SniffDestination { inherit, enabled, disabled };
std::optional<bool> sniffDestinationValue(SniffDestination d);
SniffDestination sniffDestinationOf(const std::optional<bool>& value);
QString sniffDestinationLabel(SniffDestination d, const AppLocalizations& l);
// "Default" for no ports, else the count.
QString sniffPortsText(const AppLocalizations& l, const QStringList& ports);

// A protocol entry: its row opens the protocol page; a reset puts the defaults' (empty) record
// for the protocol into the table.
class SniffOverrideField final : public OverrideField<SnifferOverrideKey, Sniffer> {
 public:
  explicit SniffOverrideField(SnifferOverrideKey key) : key(key) {}
  tk::ViewPtr build(const OverrideTarget<SnifferOverrideKey, Sniffer>& target, tk::ViewPtr remove, LabelFn label) const override;
  Sniffer reset(const Sniffer& model, const Sniffer& defaults) const override;
  SnifferOverrideKey key;
};

// The protocol page: ports and override destination, both written at once, the key set kept.
tk::ViewPtr sniffProtocolPage(const OverrideTarget<SnifferOverrideKey, Sniffer>& target, SnifferOverrideKey key);

tk::ViewPtr snifferView(int64_t profileId);

}  // namespace ks::views
