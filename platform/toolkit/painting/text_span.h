#pragma once
// Styled text trees.
#include "platform/toolkit/foundation/callback.h"
#include "platform/toolkit/painting/text_style.h"
#include <QString>
#include <utility>
#include <vector>

namespace tk {

class TapGestureRecognizer;

// A tree of styled text; children inherit the parent's style.
struct TextSpan {
  QString text;
  TextStyle style;
  std::vector<TextSpan> children;
  Fn<void()> onTap;  // links
  QString semanticsLabel;
  TextSpan() = default;
  TextSpan(QString t, TextStyle s = {}) : text(std::move(t)), style(std::move(s)) {}
  QString toPlainText() const;
  bool operator==(const TextSpan& o) const {
    return text == o.text && style == o.style && children == o.children && onTap == o.onTap;
  }
};

}  // namespace tk
