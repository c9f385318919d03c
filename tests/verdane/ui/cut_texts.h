#pragma once
// The texts a tester's render tree laid out that did not fit their box (cut or ellipsised), for
// the screen tests that keep every language whole; and those of them cut without an ellipsis.
#include "platform/toolkit/rendering/render_view.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/text.h"

#include <QStringList>
#include <functional>

namespace ks::testing {

inline QStringList cutTexts(tk::test::Tester& t) {
  QStringList out;
  std::function<void(tk::RenderObject*)> walk = [&](tk::RenderObject* r) {
    if (auto* p = dynamic_cast<tk::RenderParagraph*>(r); p && p->didOverflow()) out << p->text().toPlainText();
    r->visitChildren(walk);
  };
  walk(t.binding().renderView());
  return out;
}

// Texts that did not fit and show no ellipsis: clipped mid-glyph or running out of their box.
inline QStringList clippedTexts(tk::test::Tester& t) {
  QStringList out;
  std::function<void(tk::RenderObject*)> walk = [&](tk::RenderObject* r) {
    auto* p = dynamic_cast<tk::RenderParagraph*>(r);
    if (p && p->didOverflow() && p->painter().displayedText() == p->text().toPlainText()) out << p->text().toPlainText();
    r->visitChildren(walk);
  };
  walk(t.binding().renderView());
  return out;
}

}  // namespace ks::testing
