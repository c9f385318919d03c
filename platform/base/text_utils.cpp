/*
 * Independent helpers for reading addresses, hashing, generating random text and splitting lists.
 * They share no mutable state; the two generators draw from one alphabet, and the address check
 * and the origin text build on webUri and urlHostText respectively.
 */
#include "text_utils.h"
#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace ks {

namespace {
// 62 characters, the bound both generators pass when picking an index; the terminating null at
// index 62 is thus out of reach. Change the two together.
const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// Retries a URL whose user info holds bare "@" signs: every "@" of the authority before its last
// one is written as "%40".
std::optional<QUrl> parseWithBareAtInUserInfo(const QString& text) {
  const qsizetype sep = text.indexOf(QLatin1String("://"));
  if (sep < 0) return std::nullopt;
  const qsizetype start = sep + 3;
  // The authority ends at the first "/", "?" or "#", so an "@" in the path or query is not taken
  // for the end of the user info.
  qsizetype end = text.size();
  for (qsizetype i = start; i < text.size(); ++i)
    if (text[i] == u'/' || text[i] == u'?' || text[i] == u'#') {
      end = i;
      break;
    }
  const qsizetype lastAt = text.lastIndexOf(u'@', end - 1);
  if (lastAt <= start) return std::nullopt;
  QString fixed = text.left(start);
  fixed += text.mid(start, lastAt - start).replace(u'@', QLatin1String("%40"));
  fixed += text.mid(lastAt);
  QUrl url(fixed, QUrl::StrictMode);
  if (!url.isValid()) return std::nullopt;
  return url;
}
}  // namespace

std::optional<QUrl> webUri(const QString& text) {
  std::optional<QUrl> url;
  // Text that parses strictly is used as written; the repair is tried only after that fails.
  if (QUrl u(text, QUrl::StrictMode); u.isValid()) url = u;
  else url = parseWithBareAtInUserInfo(text);
  if (!url) return std::nullopt;
  const QString scheme = url->scheme();
  const bool web = scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("ftp");
  if (!web || url->host().isEmpty()) return std::nullopt;
  return url;
}

bool isUrl(const QString& text) { return webUri(text).has_value(); }

QString urlHostText(const QUrl& url) {
  const QString host = url.host();
  // QUrl gives an IPv6 host without brackets, and a colon in the host is what tells it apart.
  return host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
}

QString urlOrigin(const QUrl& url) {
  QString origin = url.scheme() + QStringLiteral("://") + urlHostText(url);
  const int standard = url.scheme() == QLatin1String("http") ? 80 : url.scheme() == QLatin1String("https") ? 443 : -1;
  if (url.port() != -1 && url.port() != standard) origin += QLatin1Char(':') + QString::number(url.port());
  return origin;
}

QString urlFileName(const QString& text) {
  const QUrl url(text, QUrl::StrictMode);
  if (!url.isValid()) return {};
  const QStringList segments = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
  return segments.isEmpty() ? QString() : segments.last();
}

bool isSvg(const QString& text) {
  // Decided here for data URIs, so one of another type is not accepted merely because its content
  // ends in ".svg".
  if (text.startsWith(QLatin1String("data:"))) return text.startsWith(QLatin1String("data:image/svg+xml"));
  const QUrl url(text);
  const QString path = url.isValid() ? url.path() : text;
  return path.toLower().endsWith(QLatin1String(".svg"));
}

QString toMd5(const QString& text) {
  return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

QString generateRandomSecret(int length) {
  QString out;
  out.reserve(length);
  auto* rng = QRandomGenerator::system();
  for (int i = 0; i < length; ++i) out += QLatin1Char(kAlphabet[rng->bounded(62)]);
  return out;
}

QString generateRandomString() {
  auto* rng = QRandomGenerator::global();
  const int length = 20 + int(rng->bounded(181));
  QString out;
  out.reserve(length);
  for (int i = 0; i < length; ++i) {
    // A coin toss picks the kind first. The largest ideograph offset is 20901, which gives 0x4E00
    // + 0x51A5 = 0x9FA5.
    if (rng->bounded(2) == 0) out += QLatin1Char(kAlphabet[rng->bounded(62)]);
    else out += QChar(char16_t(0x4E00 + rng->bounded(20902)));
  }
  return out;
}

QStringList splitSeparatorParts(const QString& text) {
  static const QRegularExpression seps(QStringLiteral("[, ;]+"));
  return text.split(seps, Qt::SkipEmptyParts);
}

std::variant<QString, QStringList> splitByMultipleSeparators(const QString& text) {
  QStringList parts = splitSeparatorParts(text);
  // "a, b;c" gives three parts. " a " gives one, so the original text comes back with its spaces,
  // as does text made up of separators alone.
  if (parts.size() > 1) return parts;
  return text;
}

}  // namespace ks
