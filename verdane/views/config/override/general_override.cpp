#include "verdane/views/config/override/general_override.h"

#include "platform/base/text_utils.h"
#include "verdane/l10n/app_localizations.h"

namespace ks::views {

using GeneralKey = GeneralOverrideKey;
using GeneralModel = PatchClashConfig;

const OverrideTarget<GeneralKey, GeneralModel>& GeneralOverrideSpec::target() const {
  static const OverrideTarget<GeneralKey, GeneralModel> t{PatchOverrideTarget<GeneralKey, GeneralModel>{
      [](const GeneralModel& config) { return OverridePair<GeneralKey, GeneralModel>{config.generalOverrideKeys, config}; },
      [](const GeneralModel&, const OverridePair<GeneralKey, GeneralModel>& pair) {
        GeneralModel next = pair.model;
        next.generalOverrideKeys = pair.keys;
        return next;
      },
      [](const AppLocalizations& l) { return l.generalOverrideDesc(); }}};
  return t;
}

QList<GeneralKey> GeneralOverrideSpec::values() const {
  const std::vector<GeneralKey> all = enumValues<GeneralKey>();
  return QList<GeneralKey>(all.begin(), all.end());
}

QString generalOverrideLabel(GeneralKey key, const AppLocalizations& l) {
  switch (key) {
    case GeneralKey::testUrl: return l.testUrl();
    case GeneralKey::unifiedDelay: return l.unifiedDelay();
    case GeneralKey::tcpConcurrent: return l.tcpConcurrent();
    case GeneralKey::ipv6: return QStringLiteral("IPv6");
    case GeneralKey::geodataLoader: return l.geodataLoader();
  }
  return enumWire(key);
}

QString GeneralOverrideSpec::label(GeneralKey key, const AppLocalizations& l) const { return generalOverrideLabel(key, l); }

LabelFn GeneralOverrideSpec::description(GeneralKey key) const {
  if (key == GeneralKey::ipv6) return [](const AppLocalizations& l) { return l.ipv6Desc(); };
  return {};
}

std::optional<QString> validateTestUrl(const QString& text, const AppLocalizations& l) {
  if (isUrl(text)) return std::nullopt;
  return l.urlTip(l.testUrl());
}

OverrideFieldPtr<GeneralKey, GeneralModel> GeneralOverrideSpec::fieldOf(GeneralKey key) const {
  switch (key) {
    case GeneralKey::testUrl: return textField<GeneralKey, GeneralModel>(&GeneralModel::testUrl, 2048, &validateTestUrl, false);
    case GeneralKey::unifiedDelay: return toggleField<GeneralKey, GeneralModel>(&GeneralModel::unifiedDelay);
    case GeneralKey::tcpConcurrent: return toggleField<GeneralKey, GeneralModel>(&GeneralModel::tcpConcurrent);
    case GeneralKey::ipv6: return toggleField<GeneralKey, GeneralModel>(&GeneralModel::ipv6);
    case GeneralKey::geodataLoader: {
      // On is the low-memory loader; off the standard one.
      auto f = std::make_shared<ToggleOverrideField<GeneralKey, GeneralModel>>();
      f->read = [](const GeneralModel& m) { return m.geodataLoader == GeodataLoader::memconservative; };
      f->write = [](const GeneralModel& m, const bool& on) {
        GeneralModel next = m;
        next.geodataLoader = on ? GeodataLoader::memconservative : GeodataLoader::standard;
        return next;
      };
      return f;
    }
  }
  return toggleField<GeneralKey, GeneralModel>(&GeneralModel::ipv6);
}

tk::ViewPtr generalOverrideSection(LabelFn title, tk::Views leading) {
  return tk::mk<OverrideSection<GeneralKey, GeneralModel>>(std::move(title), std::make_shared<GeneralOverrideSpec>(), std::move(leading));
}

}  // namespace ks::views
