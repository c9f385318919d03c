/*
 * Turns short texts, times and amounts into the forms that screens show or test. The functions are
 * independent of one another and keep no state beyond constant tables and patterns built on first
 * use. Input that does not fit is handed back unchanged or answered with false or none; nothing
 * here throws on purpose.
 */
#include "verdane/common/shared/text_helpers.h"
#include "platform/base/logger.h"
#include "platform/base/regex.h"
#include "verdane/models/app/core_derived.h"
#include <QRegularExpression>
#include <QSet>

namespace ks {

QString fileStem(const QString& name) {
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  // No dot (-1) and a leading dot (0) both keep the name: ".profile" stays whole, "a.tar.gz" gives
  // "a.tar".
  return dot <= 0 ? name : name.left(dot);
}

bool isShareLink(const QString& text) {
  static const QSet<QString> schemes = {"hysteria", "hysteria2",       "hy2",   "hysteria2+realm", "hy2+realm", "tuic",
                                        "trojan",   "vless",           "vmess", "ss",              "ssr",       "socks",
                                        "socks5",   "socks5h",         "anytls", "mierus"};
  const qsizetype sep = text.indexOf(QStringLiteral("://"));
  if (sep < 1 || sep + 3 >= text.size()) return false;
  if (text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'))) return false;
  return schemes.contains(text.left(sep).toLower());
}

QString countryFlagEmoji(const QString& text) {
  const QString upper = text.toUpper();
  // "$" is the end of the text, as a script pattern has it: "US" and a line break is no code.
  static const QRegularExpression two(QRegularExpression::anchoredPattern(QStringLiteral("[A-Z]{2}")));
  // The original text goes back, not its upper-case copy.
  if (!two.match(upper).hasMatch()) return text;
  QString out;
  for (QChar c : upper) {
    // Moves "A" (65) to 127462, the first regional indicator; "U" (85) becomes 127482. These lie
    // outside 16 bits, hence the UCS-4 conversion.
    const char32_t cp = char32_t(c.unicode()) + 127397;
    out += QString::fromUcs4(&cp, 1);
  }
  return out;
}

std::optional<QByteArray> getBase64(const QString& text) {
  // Up to the end of its line: a carriage return or a Unicode line separator ends it too.
  static const QRegularExpression marker(withEcmaScriptDots(u"base64,(.*)"));
  const auto m = marker.match(text);
  if (!m.hasMatch()) return std::nullopt;
  const QString data = m.captured(1);
  if (data.isEmpty()) return std::nullopt;
  // Without the abort option Qt skips invalid characters and would return bytes for a damaged
  // text.
  const auto decoded = QByteArray::fromBase64Encoding(data.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) {
    // The line names what was wrong, not the decoder's status number.
    const char* error = decoded.decodingStatus == QByteArray::Base64DecodingStatus::IllegalInputLength ? "invalid length"
                        : decoded.decodingStatus == QByteArray::Base64DecodingStatus::IllegalPadding   ? "invalid padding"
                                                                                                         : "invalid character";
    commonPrint().log(QStringLiteral("invalid base64 data ") + QLatin1String(error), LogLevel::debug);
    return std::nullopt;
  }
  return *decoded;
}

QString showTime(const QDateTime& time) { return time.toLocalTime().toString(QStringLiteral("HH:mm:ss")); }

QString formatPlanTransferEnable(int64_t transferEnable, bool bytes, const QString& unlimited) {
  // Tested before the unit, so 0 means unlimited for both kinds of panel.
  if (transferEnable == 0) return unlimited;
  if (bytes) return trafficShowOf(double(transferEnable)).show();
  return QString::number(transferEnable) + QStringLiteral(" GB");
}

}  // namespace ks
