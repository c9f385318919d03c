#include "verdane/models/app/protected_password.h"
#include "platform/base/errors.h"
#include "platform/base/logger.h"
#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QStringList>
#include <QStringDecoder>
#include <algorithm>
#include <mutex>

#ifndef KESTROVA_PASSWORD_TABLE
#error "KESTROVA_PASSWORD_TABLE comes from the build setting of the same name"
#endif

namespace ks {

namespace {
std::mutex& tableMutex() {
  static std::mutex m;
  return m;
}
std::optional<QByteArray>& tableSlot() {
  static std::optional<QByteArray> t;
  return t;
}

QByteArray initialTable() {
  const QString env = qEnvironmentVariable("KESTROVA_PASSWORD_TABLE");
  if (!env.isEmpty()) {
    if (auto t = parsePasswordTable(env)) return *t;
    commonPrint().log(QStringLiteral("KESTROVA_PASSWORD_TABLE is not 32 hexadecimal digits; using the built-in setting"),
                      LogLevel::warning);
  }
  auto t = parsePasswordTable(QStringLiteral(KESTROVA_PASSWORD_TABLE));
  if (!t) throw StateError(QStringLiteral("The build setting KESTROVA_PASSWORD_TABLE is not 32 hexadecimal digits"));
  return *t;
}

// Keystream from the table and the nonce: SHA-256 blocks over (table, nonce, block number).
QByteArray scramble(const QByteArray& data, const QByteArray& nonce, const QByteArray& table) {
  QByteArray out = data;
  QByteArray block;
  for (qsizetype i = 0; i < out.size(); ++i) {
    if (i % 32 == 0) {
      QCryptographicHash h(QCryptographicHash::Sha256);
      h.addData(table);
      h.addData(nonce);
      const quint32 n = quint32(i / 32);
      const char counter[4] = {char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
      h.addData(QByteArrayView(counter, 4));
      block = h.result();
    }
    out[i] = char(out[i] ^ block[i % 32]);
  }
  return out;
}

constexpr auto kB64 = QByteArray::Base64UrlEncoding;
}  // namespace

std::optional<QByteArray> parsePasswordTable(const QString& hex) {
  const QString t = hex.trimmed();
  if (t.size() != 32) return std::nullopt;
  for (QChar c : t)
    if (!c.isDigit() && !QStringLiteral("abcdefABCDEF").contains(c)) return std::nullopt;
  return QByteArray::fromHex(t.toLatin1());
}

QByteArray passwordScrambleTable() {
  std::lock_guard lock(tableMutex());
  if (!tableSlot()) tableSlot() = initialTable();
  return *tableSlot();
}

void setPasswordScrambleTable(const QByteArray& table) {
  if (table.size() != 16) throw ArgumentError(QStringLiteral("The password table must have 16 bytes, not %1").arg(table.size()));
  std::lock_guard lock(tableMutex());
  tableSlot() = table;
}

QString encodeProtectedPassword(const QString& plain) {
  if (plain.isEmpty()) return {};
  QByteArray nonce(16, Qt::Uninitialized);
  QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(nonce.data()), 4);
  const QByteArray body = scramble(plain.toUtf8(), nonce, passwordScrambleTable());
  return QStringLiteral("v1.") + QString::fromLatin1(nonce.toBase64(kB64)) + QLatin1Char('.') +
         QString::fromLatin1(body.toBase64(kB64));
}

QString decodeProtectedPassword(const std::optional<QString>& stored) {
  if (!stored || stored->isEmpty()) return {};
  const QStringList parts = stored->split(QLatin1Char('.'));
  if (parts.size() != 3 || parts[0] != QLatin1String("v1")) return *stored;
  const auto nonce = QByteArray::fromBase64Encoding(parts[1].toLatin1(), kB64 | QByteArray::AbortOnBase64DecodingErrors);
  const auto body = QByteArray::fromBase64Encoding(parts[2].toLatin1(), kB64 | QByteArray::AbortOnBase64DecodingErrors);
  const bool ascii = std::all_of(parts[1].begin(), parts[1].end(), [](QChar c) { return c.unicode() < 128; }) &&
                     std::all_of(parts[2].begin(), parts[2].end(), [](QChar c) { return c.unicode() < 128; });
  if (!ascii || !nonce || !body || nonce.decoded.size() != 16) return {};
  const QByteArray plain = scramble(body.decoded, nonce.decoded, passwordScrambleTable());
  auto toUtf16 = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = toUtf16(plain);
  if (toUtf16.hasError()) return {};
  return text;
}

}  // namespace ks
