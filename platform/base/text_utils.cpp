#include "text_utils.h"
#include <QRandomGenerator>
#include <QRegularExpression>

namespace ks {

QString generateRandomSecret(int length) {
  static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  QString out;
  out.reserve(length);
  auto* rng = QRandomGenerator::system();
  for (int i = 0; i < length; ++i) out += QLatin1Char(kAlphabet[rng->bounded(62)]);
  return out;
}

QStringList splitSeparatorParts(const QString& text) {
  static const QRegularExpression seps(QStringLiteral("[, ;]+"));
  return text.split(seps, Qt::SkipEmptyParts);
}

std::variant<QString, QStringList> splitByMultipleSeparators(const QString& text) {
  QStringList parts = splitSeparatorParts(text);
  if (parts.size() > 1) return parts;
  return text;
}

}  // namespace ks
