#include "verdane/views/config/override/general_override.h"

#include "platform/base/text_utils.h"
#include "verdane/l10n/app_localizations.h"

namespace ks::views {

using K = GeneralOverrideKey;
using M = PatchClashConfig;

const OverrideTarget<K, M>& GeneralOverrideSpec::target() const {
  static const OverrideTarget<K, M> t{PatchOverrideTarget<K, M>{
      [](const M& config) { return OverridePair<K, M>{config.generalOverrideKeys, config}; },
      [](const M&, const OverridePair<K, M>& pair) {
        M next = pair.model;
        next.generalOverrideKeys = pair.keys;
        return next;
      },
      [](const AppLocalizations& l) { return l.generalOverrideDesc(); }}};
  return t;
}

QList<K> GeneralOverrideSpec::values() const {
  const std::vector<K> all = enumValues<K>();
  return QList<K>(all.begin(), all.end());
}

QString generalOverrideLabel(K key, const AppLocalizations& l) {
  switch (key) {
    case K::testUrl: return l.testUrl();
    case K::unifiedDelay: return l.unifiedDelay();
    case K::tcpConcurrent: return l.tcpConcurrent();
    case K::ipv6: return QStringLiteral("IPv6");
    case K::geodataLoader: return l.geodataLoader();
  }
  return enumWire(key);
}

QString GeneralOverrideSpec::label(K key, const AppLocalizations& l) const { return generalOverrideLabel(key, l); }

LabelFn GeneralOverrideSpec::description(K key) const {
  if (key == K::ipv6) return [](const AppLocalizations& l) { return l.ipv6Desc(); };
  return {};
}

std::optional<QString> validateTestUrl(const QString& text, const AppLocalizations& l) {
  if (isUrl(text)) return std::nullopt;
  return l.urlTip(l.testUrl());
}

OverrideFieldPtr<K, M> GeneralOverrideSpec::fieldOf(K key) const {
  switch (key) {
    case K::testUrl: return textField<K, M>(&M::testUrl, 2048, &validateTestUrl, false);
    case K::unifiedDelay: return toggleField<K, M>(&M::unifiedDelay);
    case K::tcpConcurrent: return toggleField<K, M>(&M::tcpConcurrent);
    case K::ipv6: return toggleField<K, M>(&M::ipv6);
    case K::geodataLoader: {
      // On is the low-memory loader; off the standard one.
      auto f = std::make_shared<ToggleOverrideField<K, M>>();
      f->read = [](const M& m) { return m.geodataLoader == GeodataLoader::memconservative; };
      f->write = [](const M& m, const bool& on) {
        M next = m;
        next.geodataLoader = on ? GeodataLoader::memconservative : GeodataLoader::standard;
        return next;
      };
      return f;
    }
  }
  return toggleField<K, M>(&M::ipv6);
}

tk::ViewPtr generalOverrideSection(LabelFn title, tk::Views leading) {
  return tk::mk<OverrideSection<K, M>>(std::move(title), std::make_shared<GeneralOverrideSpec>(), std::move(leading));
}

}  // namespace ks::views
