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

using K = SnifferOverrideKey;
using M = Sniffer;
using tk::mk;
using tk::ViewPtr;
namespace ctxx = tessel::BuildContextExtension;

namespace {

TextValidator ipMatcher() {
  return [](const QString& t, const AppLocalizations& l) { return widgets::validateIpMatcher(t, l); };
}

OverrideTarget<K, M> profileSnifferTarget(int64_t profileId) {
  ProfileOverrideTarget<K, M> t;
  t.profileId = profileId;
  t.read = [](const ProfileOverrides& o) { return OverridePair<K, M>{o.snifferOverrideKeys, o.sniffer}; };
  t.write = [](const ProfileOverrides& o, const OverridePair<K, M>& pair) {
    ProfileOverrides next = o;
    next.sniffer = pair.model;
    next.snifferOverrideKeys = pair.keys;
    return next;
  };
  return t;
}

bool isProtocol(K key) { return OverrideKey::parent(key).has_value(); }

}  // namespace

SnifferEntriesSpec::SnifferEntriesSpec(int64_t profileId) : target_(profileSnifferTarget(profileId)) {}

QList<K> SnifferEntriesSpec::values() const {
  const std::vector<K> all = enumValues<K>();
  return QList<K>(all.begin(), all.end());
}

QString snifferOverrideLabel(K key, const AppLocalizations& l) {
  switch (key) {
    case K::enable: return l.status();
    case K::overrideDest: return l.overrideDestination();
    case K::forceDnsMapping: return l.forceDnsMapping();
    case K::parsePureIp: return l.parsePureIp();
    case K::forceDomain: return l.forceDomain();
    case K::skipDomain: return l.skipDomain();
    case K::skipSrcAddress: return l.skipSrcAddress();
    case K::skipDstAddress: return l.skipDstAddress();
    case K::sniffHttp:
    case K::sniffTls:
    case K::sniffQuic: return OverrideKey::field(key);
  }
  return enumWire(key);
}

QString SnifferEntriesSpec::label(K key, const AppLocalizations& l) const { return snifferOverrideLabel(key, l); }

LabelFn SnifferEntriesSpec::description(K key) const {
  if (key == K::forceDomain) return [](const AppLocalizations& l) { return l.forceDomainDesc(); };
  return {};
}

QString SnifferEntriesSpec::sectionOf(K key, const AppLocalizations& l) const {
  return isProtocol(key) ? l.sniffProtocols() : l.options();
}

OverrideFieldPtr<K, M> SnifferEntriesSpec::fieldOf(K key) const {
  switch (key) {
    case K::enable: return toggleField<K, M>(&M::enable);
    case K::overrideDest: return toggleField<K, M>(&M::overrideDest);
    case K::forceDnsMapping: return toggleField<K, M>(&M::forceDnsMapping);
    case K::parsePureIp: return toggleField<K, M>(&M::parsePureIp);
    case K::forceDomain: return listField<K, M>(&M::forceDomain, 512);
    case K::skipDomain: return listField<K, M>(&M::skipDomain, 512);
    case K::skipSrcAddress: return listField<K, M>(&M::skipSrcAddress, 64, ipMatcher());
    case K::skipDstAddress: return listField<K, M>(&M::skipDstAddress, 64, ipMatcher());
    case K::sniffHttp:
    case K::sniffTls:
    case K::sniffQuic: return std::make_shared<SniffOverrideField>(key);
  }
  return toggleField<K, M>(&M::enable);
}

QString SnifferEntriesSpec::title(const AppLocalizations& l) const { return l.sniffer(); }

tessel::IllustrationPtr SnifferEntriesSpec::illustration() const {
  return widgets::NullStatusIllustration::of(widgets::NullStatusIllustration::Kind::sniffer);
}

QString SnifferEntriesSpec::overrideYaml(const Sniffer& model, const SnifferOverrideKeys& keys) const {
  return SnifferOverride::overrideYaml(model, keys);
}

OverridePair<K, M> SnifferEntriesSpec::applyOverrideYaml(const Sniffer& model, const QString& text) const {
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

ViewPtr SniffOverrideField::build(const OverrideTarget<K, M>& target, ViewPtr remove, LabelFn label) const {
  const K k = key;
  return mk<tk::Consumer>([target, k, remove, label](tk::BuildContext& ctx, tk::WatchRef& ref) -> ViewPtr {
    const AppLocalizations& l = widgets::AppContextExtension::appLocalizations(ctx);
    const QStringList ports = target.selectModel(ref, [k](const M& m) { return SnifferOverride::sniffOf(m, k).ports; });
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

ViewPtr sniffProtocolPage(const OverrideTarget<K, M>& target, K key) {
  const QString name = OverrideKey::field(key);
  return mk<tk::Consumer>([target, key, name](tk::BuildContext& ctx, tk::WatchRef&) -> ViewPtr {
    const AppLocalizations* texts = &widgets::AppContextExtension::appLocalizations(ctx);
    // Both rows change the protocol's record only; the key set stays.
    auto writeRecord = [key](const M& m, const std::function<SnifferConfig(SnifferConfig)>& change) {
      return SnifferOverride::withSniff(m, key, change(SnifferOverride::sniffOf(m, key)));
    };
    auto ports = mk<ConfigListEditItem>();
    ports->title = [](const AppLocalizations& l) { return l.ports(); };
    ports->value = [target, key](tk::WatchRef& ref) {
      return target.selectModel(ref, [key](const M& m) { return SnifferOverride::sniffOf(m, key).ports; });
    };
    ports->maxLength = 11;
    ports->itemValidator = [](const QString& t, const AppLocalizations& l) { return widgets::validatePortRange(t, l); };
    ports->subtitle = &sniffPortsText;
    ports->onChanged = target.template modelWriter<QStringList>([writeRecord](const M& m, const QStringList& list) {
      return writeRecord(m, [&](SnifferConfig c) {
        c.ports = list;
        return c;
      });
    });

    auto destination = mk<ConfigOptionsItem<SniffDestination>>();
    destination->title = [](const AppLocalizations& l) { return l.overrideDestination(); };
    destination->select = [target, key](tk::WatchRef& ref) {
      return sniffDestinationOf(
          target.selectModel(ref, [key](const M& m) { return SnifferOverride::sniffOf(m, key).overrideDest; }));
    };
    destination->options = {SniffDestination::inherit, SniffDestination::enabled, SniffDestination::disabled};
    destination->optionLabel = [texts](const SniffDestination& d) { return sniffDestinationLabel(d, *texts); };
    destination->onChanged =
        target.template modelWriter<SniffDestination>([writeRecord](const M& m, const SniffDestination& d) {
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
  return mk<OverrideView<K, M>>(std::make_shared<SnifferEntriesSpec>(profileId));
}

}  // namespace ks::views
