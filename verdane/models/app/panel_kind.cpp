#include "verdane/models/app/panel_kind.h"
#include <QRegularExpression>

#include "platform/base/regex.h"

namespace ks {

PanelKind panelKindFromOssType(const std::optional<QString>& type) {
  // Every Unicode space counts (a no-break space pasted into the document included).
  static const QRegularExpression noise(withEcmaScriptSpaces(u"[\\s_-]"));
  QString t = type.value_or(QString()).trimmed().toLower();
  t.remove(noise);
  if (t == QLatin1String("ppanel")) return PanelKind::ppanel;
  if (t == QLatin1String("sspanel")) return PanelKind::sspanel;
  return PanelKind::v2board;
}

}  // namespace ks
