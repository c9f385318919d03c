#include "verdane/views/config/override/sniffer_view.h"

#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/theme/context.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/ui/scaffold.h"
#include "verdane/widgets/glyphs.h"
#include "verdane/widgets/preview_choice.h"
#include "verdane/widgets/validators.h"

namespace ks::views {

using SnifferKey = SnifferOverrideKey;
using SnifferModel = Sniffer;
using tk::mk;
using tk::ViewPtr;
namespace ctxx = tessel::BuildContextExtension;

namespace {

TextValidator ipMatcher() {
  return [](const QString& t, const AppLocalizations& l) { return widgets::validateIpMatcher(t, l); };
}

OverrideTarget<SnifferKey, SnifferModel> profileSnifferTarget(int64_t profileId) {
  ProfileOverrideTarget<SnifferKey, SnifferModel> t;
  t.profileId = profileId;
  t.read = [](const ProfileOverrides& o) { return OverridePair<SnifferKey, SnifferModel>{o.snifferOverrideKeys, o.sniffer}; };
  t.write = [](const ProfileOverrides& o, const OverridePair<SnifferKey, SnifferModel>& pair) {
    ProfileOverrides next = o;
    next.sniffer = pair.model;
    next.snifferOverrideKeys = pair.keys;
    return next;
  };
  return t;
}

bool isProtocol(SnifferKey key) { return OverrideKey::parent(key).has_value(); }

}  // namespace

SnifferEntriesSpec::SnifferEntriesSpec(int64_t profileId) : target_(profileSnifferTarget(profileId)) {}

QList<SnifferKey> SnifferEntriesSpec::values() const {
  const std::vector<SnifferKey> all = enumValues<SnifferKey>();
  return QList<SnifferKey>(all.begin(), all.end());
}

QString snifferOverrideLabel(SnifferKey key, const AppLocalizations& l) {
  switch (key) {
    case SnifferKey::enable: return l.status();
    case SnifferKey::overrideDest: return l.overrideDestination();
    case SnifferKey::forceDnsMapping: return l.forceDnsMapping();
    case SnifferKey::parsePureIp: return l.parsePureIp();
    case SnifferKey::forceDomain: return l.forceDomain();
    case SnifferKey::skipDomain: return l.skipDomain();
    case SnifferKey::skipSrcAddress: return l.skipSrcAddress();
    case SnifferKey::skipDstAddress: return l.skipDstAddress();
    case SnifferKey::sniffHttp:
    case SnifferKey::sniffTls:
    case SnifferKey::sniffQuic: return OverrideKey::field(key);
  }
  return enumWire(key);
}

QString SnifferEntriesSpec::label(SnifferKey key, const AppLocalizations& l) const { return snifferOverrideLabel(key, l); }

LabelFn SnifferEntriesSpec::description(SnifferKey key) const {
  if (key == SnifferKey::forceDomain) return [](const AppLocalizations& l) { return l.forceDomainDesc(); };
  return {};
}

QString SnifferEntriesSpec::sectionOf(SnifferKey key, const AppLocalizations& l) const {
  return isProtocol(key) ? l.sniffProtocols() : l.options();
}

OverrideFieldPtr<SnifferKey, SnifferModel> SnifferEntriesSpec::fieldOf(SnifferKey key) const {
  switch (key) {
    case SnifferKey::enable: return toggleField<SnifferKey, SnifferModel>(&SnifferModel::enable);
    case SnifferKey::overrideDest: return toggleField<SnifferKey, SnifferModel>(&SnifferModel::overrideDest);
    case SnifferKey::forceDnsMapping: return toggleField<SnifferKey, SnifferModel>(&SnifferModel::forceDnsMapping);
    case SnifferKey::parsePureIp: return toggleField<SnifferKey, SnifferModel>(&SnifferModel::parsePureIp);
    case SnifferKey::forceDomain: return listField<SnifferKey, SnifferModel>(&SnifferModel::forceDomain, 512);
    case SnifferKey::skipDomain: return listField<SnifferKey, SnifferModel>(&SnifferModel::skipDomain, 512);
    case SnifferKey::skipSrcAddress: return listField<SnifferKey, SnifferModel>(&SnifferModel::skipSrcAddress, 64, ipMatcher());
    case SnifferKey::skipDstAddress: return listField<SnifferKey, SnifferModel>(&SnifferModel::skipDstAddress, 64, ipMatcher());
    case SnifferKey::sniffHttp:
    case SnifferKey::sniffTls:
    case SnifferKey::sniffQuic: return std::make_shared<SniffOverrideField>(key);
  }
  return toggleField<SnifferKey, SnifferModel>(&SnifferModel::enable);
}

QString SnifferEntriesSpec::title(const AppLocalizations& l) const { return l.sniffer(); }

tessel::IllustrationPtr SnifferEntriesSpec::illustration() const {
  return widgets::NullStatusIllustration::of(widgets::NullStatusIllustration::Kind::sniffer);
}

QString SnifferEntriesSpec::overrideYaml(const Sniffer& model, const SnifferOverrideKeys& keys) const {
  return SnifferOverride::overrideYaml(model, keys);
}

OverridePair<SnifferKey, SnifferModel> SnifferEntriesSpec::applyOverrideYaml(const Sniffer& model, const QString& text) const {
  auto [keys, sniffer] = SnifferOverride::applyOverrideYaml(model, text);
  return {keys, sniffer};
}

std::optional<bool> sniffDestinationValue(SniffDestination d) {
  switch (d) {
    case SniffDestination::inherit: return std::nullopt;
    case SniffDestination::enabled: return true;
    case SniffDestination::disabled: return false;
  }
  return std::nullopt;
}

SniffDestination sniffDestinationOf(const std::optional<bool>& value) {
  if (!value) return SniffDestination::inherit;
  return *value ? SniffDestination::enabled : SniffDestination::disabled;
}

QString sniffDestinationLabel(SniffDestination d, const AppLocalizations& l) {
  switch (d) {
    case SniffDestination::inherit: return l.defaultText();
    case SniffDestination::enabled: return l.enabled();
    case SniffDestination::disabled: return l.disabled();
  }
  return l.defaultText();
}

QString sniffPortsText(const AppLocalizations& l, const QStringList& ports) {
  return ports.isEmpty() ? l.defaultText() : l.itemsCount(ports.size());
}

Sniffer SniffOverrideField::reset(const Sniffer& model, const Sniffer& defaults) const {
  return SnifferOverride::withSniff(model, key, SnifferOverride::sniffOf(defaults, key));
}

ViewPtr SniffOverrideField::build(const OverrideTarget<SnifferKey, SnifferModel>& target, ViewPtr remove, LabelFn label) const {
  const SnifferKey k = key;
  return mk<tk::Consumer>([target, k, remove, label](tk::BuildContext& ctx, tk::WatchRef& ref) -> ViewPtr {
    const AppLocalizations& l = widgets::AppContextExtension::appLocalizations(ctx);
    const QStringList ports = target.selectModel(ref, [k](const SnifferModel& m) { return SnifferOverride::sniffOf(m, k).ports; });
    auto row = widgets::ListItem::open(mk<tk::Text>(label(l)),
                                       [target, k](tk::BuildContext&) { return sniffProtocolPage(target, k); });
    auto subtitle = mk<tk::Text>(sniffPortsText(l, ports));
    subtitle->maxLines = 1;
    subtitle->overflow = tk::TextOverflow::ellipsis;
    row->subtitle = subtitle;
    row->leading = remove;
    return row;
  });
}

ViewPtr sniffProtocolPage(const OverrideTarget<SnifferKey, SnifferModel>& target, SnifferKey key) {
  const QString name = OverrideKey::field(key);
  return mk<tk::Consumer>([target, key, name](tk::BuildContext& ctx, tk::WatchRef&) -> ViewPtr {
    const AppLocalizations* texts = &widgets::AppContextExtension::appLocalizations(ctx);
    // Both rows change the protocol's record only; the key set stays.
    auto writeRecord = [key](const SnifferModel& m, const std::function<SnifferConfig(SnifferConfig)>& change) {
      return SnifferOverride::withSniff(m, key, change(SnifferOverride::sniffOf(m, key)));
    };
    auto ports = mk<ConfigListEditItem>();
    ports->title = [](const AppLocalizations& l) { return l.ports(); };
    ports->value = [target, key](tk::WatchRef& ref) {
      return target.selectModel(ref, [key](const SnifferModel& m) { return SnifferOverride::sniffOf(m, key).ports; });
    };
    ports->maxLength = 11;
    ports->itemValidator = [](const QString& t, const AppLocalizations& l) { return widgets::validatePortRange(t, l); };
    ports->subtitle = &sniffPortsText;
    ports->onChanged = target.template modelWriter<QStringList>([writeRecord](const SnifferModel& m, const QStringList& list) {
      return writeRecord(m, [&](SnifferConfig c) {
        c.ports = list;
        return c;
      });
    });

    auto destination = mk<ConfigOptionsItem<SniffDestination>>();
    destination->title = [](const AppLocalizations& l) { return l.overrideDestination(); };
    destination->select = [target, key](tk::WatchRef& ref) {
      return sniffDestinationOf(
          target.selectModel(ref, [key](const SnifferModel& m) { return SnifferOverride::sniffOf(m, key).overrideDest; }));
    };
    destination->options = {SniffDestination::inherit, SniffDestination::enabled, SniffDestination::disabled};
    destination->optionLabel = [texts](const SniffDestination& d) { return sniffDestinationLabel(d, *texts); };
    destination->onChanged =
        target.template modelWriter<SniffDestination>([writeRecord](const SnifferModel& m, const SniffDestination& d) {
          return writeRecord(m, [&](SnifferConfig c) {
            c.overrideDest = sniffDestinationValue(d);
            return c;
          });
        });

    auto list = tk::ListView::children(
        {mk<tk::Padding>(widgets::pageInsets(ctx, ctxx::sectionsTopPadding(ctx), ctxx::bottomInset(ctx) + 16),
                         widgets::generateSection(tk::Views{ports, destination}))});
    auto scaffold = mk<ui::Scaffold>(list);
    scaffold->title = name;
    return scaffold;
  });
}

ViewPtr snifferView(int64_t profileId) {
  return mk<OverrideView<SnifferKey, SnifferModel>>(std::make_shared<SnifferEntriesSpec>(profileId));
}

}  // namespace ks::views
