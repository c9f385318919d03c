#include "verdane/common/panel/panel_kind.h"
#include "platform/base/logger.h"
#include <QRegularExpression>

namespace ks::panel {

std::optional<uint32_t> parseOssPrimaryColor(const std::optional<QString>& text) {
  const QString raw = text.value_or(QString());
  const QString t = raw.trimmed();
  if (t.isEmpty()) return std::nullopt;
  auto invalid = [&]() -> std::optional<uint32_t> {
    commonPrint().log(QStringLiteral("invalid OSS PrimaryColor, ignored: ") + raw, LogLevel::info);
    return std::nullopt;
  };
  if (t.startsWith(QLatin1String("0x")) || t.startsWith(QLatin1String("0X"))) {
    bool ok = false;
    const qulonglong v = t.mid(2).toULongLong(&ok, 16);
    if (ok && v <= 0xFFFFFFFFull) return uint32_t(v);
    return invalid();
  }
  const QString digits = t.startsWith(u'#') ? t.mid(1) : t;
  static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]+$"));
  if (!hex.match(digits).hasMatch()) return invalid();
  bool ok = false;
  if (digits.size() == 3) {
    QString six;
    for (QChar c : digits) six += QString(2, c);
    return uint32_t(six.toUInt(&ok, 16)) | 0xFF000000u;
  }
  if (digits.size() == 6) return uint32_t(digits.toUInt(&ok, 16)) | 0xFF000000u;
  if (digits.size() == 8) return uint32_t(digits.toUInt(&ok, 16));
  return invalid();
}

std::optional<uint32_t> resolveEffectivePrimaryColor(const std::optional<QString>& text,
                                                     const std::optional<uint32_t>& themePrimary) {
  if (themePrimary != kFactoryPrimaryColor) return themePrimary;
  return parseOssPrimaryColor(text).value_or(kFactoryPrimaryColor);
}

}  // namespace ks::panel
