/*
 * Flattens a span tree depth first, so that placeholders are listed in the order their characters
 * appear in the plain text.
 */
#include "platform/toolkit/painting/text_span.h"
#include <QChar>
#include <QString>
#include <vector>

namespace tk {

QString TextSpan::toPlainText() const {
  // One UTF-16 unit, so text after a placeholder shifts by one.
  if (placeholder) return QString(QChar(0xFFFC));
  QString s = text;
  for (auto& c : children) s += c.toPlainText();
  return s;
}

std::vector<const PlaceholderSpan*> TextSpan::placeholders() const {
  std::vector<const PlaceholderSpan*> out;
  if (placeholder) {
    out.push_back(placeholder.get());
    return out;
  }
  for (auto& c : children)
    for (auto* p : c.placeholders()) out.push_back(p);
  return out;
}

}  // namespace tk
