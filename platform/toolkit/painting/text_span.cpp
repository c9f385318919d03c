#include "platform/toolkit/painting/text_span.h"
#include <QString>

namespace tk {

QString TextSpan::toPlainText() const {
  QString s = text;
  for (auto& c : children) s += c.toPlainText();
  return s;
}

}  // namespace tk
