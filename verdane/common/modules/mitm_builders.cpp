#include "verdane/common/modules/mitm_builders.h"
#include "verdane/common/modules/mitm_module.h"
#include "verdane/common/modules/mitm_parser_p.h"
#include <QUrl>

namespace ks {

using namespace mitm_detail;

QString mitmUrlPattern(const QString& url) {
  qsizetype cut = url.size();
  for (QChar c : {QLatin1Char('?'), QLatin1Char('#')}) {
    const qsizetype i = url.indexOf(c);
    if (i >= 0) cut = std::min(cut, i);
  }
  static const QString special = QStringLiteral(".*+?^${}()|[]\\");
  QString out = QStringLiteral("^");
  for (QChar c : url.left(cut)) {
    if (special.contains(c)) out += QLatin1Char('\\');
    out += c;
  }
  return out + QStringLiteral(R"((\?|$))");
}

QString mitmRejectLine(const QString& url) { return mitmField(mitmUrlPattern(url)) + QStringLiteral(" reject"); }

QString mitmMapLocalLine(const QString& url, const QString& contentType, const std::optional<QString>& attachment,
                         int status) {
  QList<std::pair<QString, QString>> params;
  params << std::make_pair(QStringLiteral("data-type"), attachment ? QStringLiteral("file") : QStringLiteral("text"));
  params << std::make_pair(QStringLiteral("data"), attachment.value_or(QString()));
  if (status > 200 && status <= 999) params << std::make_pair(QStringLiteral("status-code"), QString::number(status));
  if (!contentType.isEmpty()) params << std::make_pair(QStringLiteral("header"), QStringLiteral("Content-Type:") + contentType);
  QStringList parts{mitmField(mitmUrlPattern(url))};
  for (const auto& [k, v] : params) {
    bool quote = v.isEmpty() || v.contains(QLatin1Char('"'));
    for (QChar c : v) quote = quote || c.isSpace();
    parts << k + QLatin1Char('=') + (quote ? mitmQuoted(v) : v);
  }
  return parts.join(QLatin1Char(' '));
}

std::optional<QString> mitmAddLine(const QString& text, const QString& section, const QString& line) {
  if (mitmStashOverride(text)) return std::nullopt;
  QStringList lines = text.split(QLatin1Char('\n'));
  qsizetype header = -1;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    auto m = sectionPattern().match(lines[i].trimmed());
    if (m.hasMatch() && m.captured(1).trimmed().compare(section, Qt::CaseInsensitive) == 0) {
      header = i;
      break;
    }
  }
  if (header < 0) {
    QString base = text;
    qsizetype n = base.size();
    while (n > 0 && base[n - 1].isSpace()) --n;
    base.truncate(n);
    return (base.isEmpty() ? QString() : base + QStringLiteral("\n\n")) + QLatin1Char('[') + section +
           QStringLiteral("]\n") + line + QLatin1Char('\n');
  }
  qsizetype insertAt = header + 1;
  for (qsizetype i = header + 1; i < lines.size(); ++i) {
    if (sectionPattern().match(lines[i].trimmed()).hasMatch()) break;
    if (!lines[i].trimmed().isEmpty()) insertAt = i + 1;
  }
  lines.insert(insertAt, line);
  return lines.join(QLatin1Char('\n'));
}

namespace {

QString pathExtension(const QString& name) {
  const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
  const QString base = name.mid(slash + 1);
  const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
  if (dot <= 0) return {};  // ".hidden" has no extension
  return base.mid(dot);
}

}  // namespace

QString mitmAttachmentName(const QString& url, const QSet<QString>& inUse) {
  QString segment;
  const QUrl u(url);
  if (u.isValid()) {
    for (const auto& s : u.path().split(QLatin1Char('/')))
      if (!s.isEmpty()) segment = s;
  }
  QString name;
  for (QChar c : segment) {
    const bool ok = (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                    (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.') || c == QLatin1Char('_') ||
                    c == QLatin1Char('-');
    name += ok ? c : QLatin1Char('_');
  }
  if (name.isEmpty() || name.startsWith(QLatin1Char('.'))) name.prepend(QStringLiteral("response"));
  if (!inUse.contains(name)) return name;
  const QString ext = pathExtension(name);
  const QString stem = name.left(name.size() - ext.size());
  for (int n = 2;; ++n) {
    const QString candidate = stem + QLatin1Char('-') + QString::number(n) + ext;
    if (!inUse.contains(candidate)) return candidate;
  }
}

OrderedMap<QString, QString> mitmAttachments(const std::optional<QString>& moduleUrl,
                                             const OrderedMap<QString, QString>& resources) {
  OrderedMap<QString, QString> out;
  if (moduleUrl) return out;
  for (const auto& [key, file] : resources)
    if (!isMitmResourceUrl(key) && !key.startsWith(QLatin1String("inline:"))) out.insert(key, file);
  return out;
}

QString mitmResourceName(const QString& url, const QByteArray& bytes) {
  const QUrl u(url);
  const QString path = u.isValid() && !u.scheme().isEmpty() ? u.path() : url;
  QString ext = pathExtension(path).toLower();
  static const QRegularExpression ok(QStringLiteral(R"(^\.[A-Za-z0-9]{1,8}$)"));
  if (!ok.match(ext).hasMatch()) ext.clear();
  return sha256Hex(bytes).left(32) + ext;
}

}  // namespace ks
