#include "verdane/models/app/panel_kind.h"
#include <QRegularExpression>

namespace ks {

PanelKind panelKindFromOssType(const std::optional<QString>& type) {
  // Every Unicode space counts (a no-break space pasted into the document included).
  static const QRegularExpression noise(QStringLiteral("[\\s_-]"), QRegularExpression::UseUnicodePropertiesOption);
  QString t = type.value_or(QString()).trimmed().toLower();
  t.remove(noise);
  if (t == QLatin1String("ppanel")) return PanelKind::ppanel;
  if (t == QLatin1String("sspanel")) return PanelKind::sspanel;
  return PanelKind::v2board;
}

}  // namespace ks
