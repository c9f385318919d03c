#pragma once
// Styled text trees.
#include "platform/toolkit/foundation/callback.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/text_style.h"
#include <QString>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tk {

class TapGestureRecognizer;

// How an inline box sits on its line: its baseline on the line's, its bottom or top on the
// line's baseline (above, below), or at the line's top, bottom or middle (growing the line as needed).
enum class PlaceholderAlignment { baseline, aboveBaseline, belowBaseline, top, bottom, middle };

// What a placeholder span holds: its alignment; the layer that fills it adds what it needs (the
// view). Compared through `equals`.
struct PlaceholderSpan {
  virtual ~PlaceholderSpan() = default;
  PlaceholderAlignment alignment = PlaceholderAlignment::bottom;
  virtual bool equals(const PlaceholderSpan& o) const { return alignment == o.alignment; }
};

// A placeholder's size and baseline (from its top), given by whoever lays out what fills it.
struct PlaceholderDimensions {
  Size size;
  PlaceholderAlignment alignment = PlaceholderAlignment::bottom;
  std::optional<double> baselineOffset;  // for baseline alignment; none aligns the bottom
  bool operator==(const PlaceholderDimensions&) const = default;
};

// A tree of styled text; children inherit the parent's style. A span with a placeholder stands for
// one object replacement character (U+FFFC) and has no text or children of its own.
struct TextSpan {
  QString text;
  TextStyle style;
  std::vector<TextSpan> children;
  Fn<void()> onTap;  // links
  QString semanticsLabel;
  std::shared_ptr<const PlaceholderSpan> placeholder;
  TextSpan() = default;
  TextSpan(QString t, TextStyle s = {}) : text(std::move(t)), style(std::move(s)) {}
  QString toPlainText() const;
  // The placeholders in text order.
  std::vector<const PlaceholderSpan*> placeholders() const;
  bool operator==(const TextSpan& o) const {
    bool samePlaceholder = placeholder == o.placeholder || (placeholder && o.placeholder && placeholder->equals(*o.placeholder));
    return text == o.text && style == o.style && children == o.children && onTap == o.onTap && samePlaceholder;
  }
};

}  // namespace tk
