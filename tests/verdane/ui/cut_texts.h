#pragma once
// The texts a tester's render tree laid out that did not fit their box (cut or ellipsised), for
// the screen tests that keep every language whole; those of them cut without an ellipsis; and
// the bar titles, which may be cut.
#include "platform/toolkit/rendering/render_view.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/overlays/app_bar.h"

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

// The titles of the bars on screen: a bar cuts a title too long for the room beside its buttons
// with an ellipsis, by design.
inline QStringList barTitles(tk::test::Tester& t) {
  QStringList out;
  std::function<void(tk::RenderObject*)> walk = [&](tk::RenderObject* r) {
    if (auto* p = dynamic_cast<tk::RenderParagraph*>(r)) out << p->text().toPlainText();
    r->visitChildren(walk);
  };
  for (tk::Element* e : t.elements(tk::test::descendant(tk::test::byType<tessel::AppBar>(), tk::test::byType<tk::Semantics>())))
    if (const auto& c = static_cast<const tk::Semantics&>(e->view()).config; c.isHeader && c.namesRoute)
      if (tk::RenderObject* r = e->findRenderObject()) walk(r);
  return out;
}

}  // namespace ks::testing
