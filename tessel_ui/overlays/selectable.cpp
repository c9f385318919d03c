/*
 * Provides selectable, read-only text in two forms: a single block built on the kit's text field,
 * and an area that makes a whole subtree selectable with a menu on secondary click. For the block,
 * a listener around the field turns short primary clicks into link taps, and one process-wide key
 * handler passes Enter to the live states, where the focused one opens the link at its selection.
 * Both routes find links by mapping a plain-text offset back to a span, so the controller's text
 * and the span must count characters alike. Inline views are separate children of a render box
 * that sizes them first, lays out the text around them and then moves them into the gaps.
 */
#include "tessel_ui/overlays/selectable.h"

#include "platform/toolkit/gestures/pointer_event.h"
#include "platform/toolkit/painting/text_painter.h"
#include "platform/toolkit/rendering/container_box.h"
#include "platform/toolkit/rendering/hit_test.h"
#include "platform/toolkit/rendering/painting_context.h"
#include "platform/toolkit/services/key_event.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/context_menu_controller.h"
#include "platform/toolkit/widgets/default_text_style.h"
#include "platform/toolkit/widgets/widget_span.h"
#include "platform/toolkit/widgets/editable_text.h"
#include "platform/toolkit/widgets/focus_manager.h"
#include "platform/toolkit/widgets/listener.h"
#include "platform/toolkit/widgets/selection_area.h"
#include "platform/toolkit/widgets/text_editing_controller.h"
#include "platform/toolkit/widgets/text_selection_labels.h"
#include "tessel_ui/overlays/text_field.h"
#include "tessel_ui/overlays/text_selection_menu.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/kit_scopes.h"

#include <QTransform>
#include <functional>
#include <set>

namespace tessel {

namespace {

// The link whose own text covers `offset` of the span's plain text (a placeholder counts one
// character), with `atEnd` also the one that ends there; none when it is plain text.
const tk::TextSpan* linkAt(const tk::TextSpan& root, int offset, bool atEnd = false) {
  // Running offset of the walk, which visits a span's own text before its children, as the plain
  // text does. With "See ", a link "here" and ".", the link covers offsets 4 to 7; offset 8 finds
  // it only with `atEnd`.
  int at = 0;
  std::function<const tk::TextSpan*(const tk::TextSpan&)> walk = [&](const tk::TextSpan& s) -> const tk::TextSpan* {
    if (s.placeholder) {
      ++at;
      return nullptr;
    }
    const int len = int(s.text.size());
    // An empty link is skipped, or `atEnd` would match it at its own start. Where two links touch,
    // `atEnd` at the shared offset picks the earlier one, as it is visited first. The result
    // points into `root`, so it is valid only as long as that span is.
    if (s.onTap && len > 0 && offset >= at && (offset < at + len || (atEnd && offset == at + len))) return &s;
    at += len;
    for (const auto& c : s.children)
      if (const tk::TextSpan* l = walk(c)) return l;
    return nullptr;
  };
  return walk(root);
}

// Depth-first search for the first editable at or below `o`; null for a null start or when there
// is none. It is needed because the field wraps its editable in other render objects.
tk::RenderEditable* editableIn(tk::RenderObject* o) {
  if (!o) return nullptr;
  if (auto* e = dynamic_cast<tk::RenderEditable*>(o)) return e;
  tk::RenderEditable* found = nullptr;
  o->visitChildren([&](tk::RenderObject* c) {
    if (!found) found = editableIn(c);
  });
  return found;
}

// The views of the span's inline placeholders, in text order (an empty box for one without).
tk::Views inlineViewsOf(const tk::TextSpan& span) {
  // One entry per placeholder, even for those without a view, because RenderInlineViews pairs
  // views and placeholders by index.
  tk::Views out;
  for (const tk::PlaceholderSpan* p : span.placeholders()) {
    auto* w = dynamic_cast<const tk::WidgetSpan*>(p);
    out.push_back(w && w->child ? w->child : tk::ViewPtr(tk::mk<tk::SizedBox>(0, 0)));
  }
  return out;
}

// Its first child is the read-only field; the others are the inline views of the field's span,
// each laid out first, handed to the field's text as its placeholder's size and placed where the
// text put that placeholder.
class RenderInlineViews : public tk::RenderContainerBox {
 public:
  // Keeps only what layout needs from the span: how each placeholder is aligned and on which
  // baseline. Sizes come from the children, so a span that differs only in text or style causes no
  // layout here.
  void setSpan(const tk::TextSpan& span) {
    std::vector<tk::PlaceholderAlignment> a;
    std::vector<tk::TextBaseline> b;
    for (const tk::PlaceholderSpan* p : span.placeholders()) {
      a.push_back(p->alignment);
      auto* w = dynamic_cast<const tk::WidgetSpan*>(p);
      b.push_back(w ? w->baseline : tk::TextBaseline::alphabetic);
    }
    if (a == alignments_ && b == baselines_) return;
    alignments_ = std::move(a);
    baselines_ = std::move(b);
    markNeedsLayout();
  }
  // The order matters: the inline views are measured first, their sizes go to the text as
  // placeholder dimensions, then the field is laid out, and only then does the text know where the
  // gaps are.
  void performLayout() override {
    if (children_.empty()) {
      size = constraints().smallest();
      return;
    }
    tk::RenderBox* field = children_.front();
    tk::RenderEditable* editable = editableIn(field);
    std::vector<tk::PlaceholderDimensions> dims;
    // An inline view may be as wide as the whole box and as tall as it likes.
    const tk::BoxConstraints loose(0, constraints().maxWidth, 0, tk::kInfinity);
    for (size_t i = 1; i < children_.size(); ++i) {
      tk::RenderBox* c = children_[i];
      // The flag says that this box uses the child's size, so a child that changes size causes a
      // new layout here.
      c->layout(loose, true);
      tk::PlaceholderDimensions d;
      d.size = c->size;
      // Child 0 is the field, so child i belongs to placeholder i - 1. The fallback covers a child
      // list longer than the stored alignments.
      d.alignment = i - 1 < alignments_.size() ? alignments_[i - 1] : tk::PlaceholderAlignment::bottom;
      if (d.alignment == tk::PlaceholderAlignment::baseline)
        d.baselineOffset = c->getDistanceToBaseline(i - 1 < baselines_.size() ? baselines_[i - 1] : tk::TextBaseline::alphabetic, true);
      dims.push_back(d);
    }
    // The field may get the same constraints as before and would then skip its layout, so the
    // editable is marked when a placeholder changed. Comparing first avoids laying out the text
    // again for nothing.
    if (editable && editable->painter().placeholderDimensions() != dims) {
      editable->painter().setPlaceholderDimensions(dims);
      editable->markNeedsLayout();
    }
    field->layout(constraints(), true);
    setChildOffset(field, {});
    size = constraints().constrain(field->size);
    placeInlineViews(editable);
  }
  void paint(tk::PaintingContext& ctx, tk::Offset offset) override {
    // A field that is a relayout boundary of its own may have laid out after this box did.
    if (!children_.empty()) placeInlineViews(editableIn(children_.front()));
    // The field is painted first, so the inline views appear on top of the text. Views without a
    // place in the text are left out.
    for (size_t i = 0; i < children_.size(); ++i)
      if (i == 0 || shown_.count(children_[i])) ctx.paintChild(children_[i], offset + childOffset(children_[i]));
  }
  bool hitTestChildren(tk::HitTestResult& r, tk::Offset position) override {
    // Goes through the children in reverse paint order, so an inline view gets the pointer before
    // the text beneath it. Hidden views are skipped, as their offset may be left over from an
    // earlier layout.
    for (size_t i = children_.size(); i-- > 0;) {
      tk::RenderBox* c = children_[i];
      if (i > 0 && !shown_.count(c)) continue;
      if (r.addWithPaintOffset(childOffset(c), position, [c](tk::HitTestResult& rr, tk::Offset p) { return c->hitTest(rr, p); }))
        return true;
    }
    return false;
  }

 private:
  // Where the text put each placeholder, in this box (those cut off by the text stay hidden).
  void placeInlineViews(tk::RenderEditable* editable) {
    // Rebuilt from nothing on each call, so a view whose placeholder is no longer laid out becomes
    // hidden. Without an editable all of them stay hidden.
    shown_.clear();
    if (!editable) return;
    const std::vector<tk::TextBox> boxes = editable->painter().inlinePlaceholderBoxes();
    const QTransform toHere = editable->getTransformTo(this);
    // The boxes are in text coordinates, so the scroll offset is taken off along the axis that
    // scrolls: vertical for multi-line text, otherwise horizontal. A box at y 120 with the text
    // scrolled by 100 lands at 20 in the editable, and the transform then takes it into this box.
    const tk::Offset scroll = editable->isMultiline() ? tk::Offset(0, -editable->scrollOffset()) : tk::Offset(-editable->scrollOffset(), 0);
    // There can be fewer boxes than views when the text is cut off; the loop stops at the shorter
    // list.
    for (size_t i = 1; i < children_.size() && i - 1 < boxes.size(); ++i) {
      const tk::Offset at = boxes[i - 1].rect.topLeft() + scroll;
      const QPointF p = toHere.map(QPointF(at.dx, at.dy));
      setChildOffset(children_[i], {p.x(), p.y()});
      shown_.insert(children_[i]);
    }
  }
  std::vector<tk::PlaceholderAlignment> alignments_;
  std::vector<tk::TextBaseline> baselines_;
  // The inline views that have a place in the text. Filled at layout and again at paint, read by
  // painting and hit testing, and compared by address only.
  std::set<tk::RenderBox*> shown_;
};

// Carries the span to RenderInlineViews. The first child must be the field, followed by one view
// for each placeholder of the span.
class InlineViews : public tk::MultiChildRenderObjectView {
 public:
  InlineViews(tk::TextSpan span, tk::Views children) : MultiChildRenderObjectView(std::move(children)), span(std::move(span)) {}
  tk::TextSpan span;
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext& ctx) const override {
    auto r = std::make_unique<RenderInlineViews>();
    // Creation goes through the update path, so the span is applied in one place for both.
    updateRenderObject(ctx, *r);
    return r;
  }
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& ro) const override { static_cast<RenderInlineViews&>(ro).setSpan(span); }
};

class SelectableTextState;

// The mounted selectable texts. The focused field takes Enter itself (a read-only one does
// nothing with it), so one process-wide handler, which sees every key first, tells them.
std::set<SelectableTextState*>& liveTexts() {
  static std::set<SelectableTextState*> live;
  return live;
}
void watchEnter();

// Holds the controller and focus node that its field uses, and handles link opening by pointer and
// by Enter. It is registered in liveTexts() from initState() until destruction.
class SelectableTextState : public tk::State<SelectableText> {
 public:
  // The set holds raw pointers, so the entry has to go before the object does. A state can still
  // be listed once it is unmounted, which is why enterPressed() checks mounted().
  ~SelectableTextState() override { liveTexts().erase(this); }
  void initState() override {
    watchEnter();
    liveTexts().insert(this);
    controller_ = std::make_unique<tk::TextEditingController>(view().plainText());
    // The pair of -1 means no selection at all, so Enter does nothing until the user has placed a
    // caret.
    controller_->setSelection(tk::TextSelection{-1, -1});
    focus_ = std::make_unique<tk::FocusNode>("SelectableText");
    focus_->skipTraversal = true;
  }
  void didUpdateView(const tk::View&) override {
    const QString plain = view().plainText();
    // A new style or link over the same plain text leaves the selection alone. With a different
    // text the old offsets could lie past its end, for instance 10 to 15 in a text of 5
    // characters, so they are dropped.
    if (plain != controller_->text()) controller_->setValue({plain, tk::TextSelection{-1, -1}});
  }
  tk::ViewPtr build(tk::BuildContext& ctx) override {
    auto f = tk::mk<TextField>(controller_.get());
    f->focusNode = focus_.get();
    f->style = tk::DefaultTextStyle::of(ctx).style.merge(view().style);
    f->readOnly = true;
    f->showCursor = false;
    f->maxLines = std::nullopt;
    f->textAlign = view().textAlign;
    // The span's own styles and links are drawn; its plain text is the controller's.
    f->span = view().textSpan;
    f->autofillHints = std::nullopt;
    f->autocorrect = false;
    f->mouseCursor = tk::MouseCursor::text;
    f->scrollable = false;  // a long text makes the view around it scroll
    f->scrollPhysics = tk::neverScrollablePhysics();
    tk::ViewPtr field = f;
    if (view().textSpan) {
      tk::Views views = inlineViewsOf(*view().textSpan);
      if (!views.empty()) {
        // The field goes to the front because RenderInlineViews treats its first child as the
        // text. A span without placeholders uses the field directly.
        views.insert(views.begin(), field);
        field = tk::mk<InlineViews>(*view().textSpan, std::move(views));
      }
    }
    // A tap on a link opens it.
    auto taps = tk::mk<tk::Listener>(field);
    taps->behavior = tk::HitTestBehavior::translucent;
    taps->onPointerDown = [this](const tk::PointerEvent& e) {
      // Only a press with the primary button alone can start a tap; any other press drops a
      // pending one.
      down_ = e.buttons == tk::kPrimaryButton ? std::optional<tk::Offset>(e.position) : std::nullopt;
    };
    taps->onPointerUp = [this](const tk::PointerEvent& e) {
      // Taking the value also empties it, so one press opens at most one link. A move of 3 across
      // and 4 down is a distance of 5 and still a tap; 6 and 8 make 10, which counts as a drag
      // that selects text.
      const std::optional<tk::Offset> down = std::exchange(down_, std::nullopt);
      if (down && (e.position - *down).distance() < kTapSlop) openLinkAtPoint(e.position);
    };
    taps->onPointerCancel = [this](const tk::PointerEvent&) { down_.reset(); };
    return taps;
  }
  // Enter while it has the focus opens the link its caret (or its whole selection) lies in.
  void enterPressed() {
    // The key handler calls this on the live states without choosing among them, so the focus test
    // here picks the one that acts.
    if (!mounted() || !focus_->hasFocus() || !view().textSpan) return;
    const tk::TextSelection sel = controller_->selection();
    if (!sel.isValid()) return;
    // A bare caret also counts right after a link's last character, but a selection must start on
    // a character of the link.
    const tk::TextSpan* link = linkAt(*view().textSpan, sel.start(), sel.isCollapsed());
    // The end of a selection is exclusive, so its last character is at end - 1. With a link over 4
    // to 7, selecting 4 to 8 opens it, while 5 to 10 does not, as character 9 lies outside. A
    // selection across two links finds different spans and opens neither.
    if (link && (sel.isCollapsed() || linkAt(*view().textSpan, sel.end() - 1) == link)) link->onTap();
  }

 private:
  static constexpr double kTapSlop = 8;
  void openLinkAtPoint(tk::Offset global) {
    if (!mounted() || !view().textSpan) return;
    tk::RenderEditable* editable = editableIn(context().findRenderObject());
    if (!editable || !editable->hasSize()) return;
    const tk::Offset local = editable->globalToLocal(global);
    // Text lookup returns the nearest position even for a point outside, so such points are turned
    // away first.
    if (!tk::Rect::fromOffsetSize({}, editable->size).contains(local)) return;
    const int offset = editable->positionForGlobal(global).offset;
    // The run under the pointer: the character after the caret position, else the one before it.
    const tk::TextSpan* link = linkAt(*view().textSpan, offset);
    // On the right half of a link's last character the nearest caret position is already behind
    // the link. With a link over 4 to 7 that gives offset 8, and the character before it is tried.
    // The caret's left edge, plus 1 of tolerance, keeps a click in the empty space after the line
    // from counting.
    if (!link && offset > 0) {
      const tk::TextSpan* before = linkAt(*view().textSpan, offset - 1);
      const tk::Rect caret = editable->caretRectFor(offset);
      if (before && local.dx <= caret.left + 1) link = before;
    }
    if (link) link->onTap();
  }
  // Where the primary button went down, in global coordinates; empty when no tap is pending.
  std::optional<tk::Offset> down_;
  std::unique_ptr<tk::TextEditingController> controller_;
  std::unique_ptr<tk::FocusNode> focus_;
};

// Registers the Enter handler once per process, however many texts are mounted, through the
// one-time initialisation of a local static. The handler captures nothing and reads liveTexts() on
// each key, so it is tied to no single state.
void watchEnter() {
  static const bool watching = [] {
    tk::FocusManager::instance().globalKeyHandlers.push_back([](const tk::KeyEvent& e) {
      if (e.type != tk::KeyEvent::Type::down || (e.key != Qt::Key_Return && e.key != Qt::Key_Enter)) return;
      // A link's handler may unmount or create texts and so change the set during the loop, hence
      // the copy. The lookup before each call skips states destroyed meanwhile, such as those on a
      // page that the link just closed.
      const std::vector<SelectableTextState*> live(liveTexts().begin(), liveTexts().end());
      for (SelectableTextState* s : live)
        if (liveTexts().count(s)) s->enterPressed();
    });
    return true;
  }();
  (void)watching;
}

}  // namespace

std::unique_ptr<tk::StateBase> SelectableText::createState() const { return std::make_unique<SelectableTextState>(); }

namespace {

// Wraps the toolkit's selection area and reaches its state through a global key, both to ask for
// the selected text and to run the menu's commands.
class SelectionAreaState : public tk::State<SelectionArea> {
 public:
  void initState() override { focus_.skipTraversal = true; }
  tk::ViewPtr build(tk::BuildContext&) override {
    auto area = tk::mk<tk::SelectionArea>(view().child);
    area->key = areaKey_;
    // A click focuses the area for copying; Tab passes it by, as it shows no focus of its own.
    area->focusNode = &focus_;
    auto l = tk::mk<tk::Listener>(area);
    l->behavior = tk::HitTestBehavior::translucent;
    l->onPointerDown = [this](const tk::PointerEvent& e) {
      if (e.buttons == tk::kSecondaryButton) openMenuAt(e.position);
    };
    return l;
  }

 private:
  void openMenuAt(tk::Offset global) {
    // The key gives null while the area isn't mounted; no menu is opened then.
    tk::SelectionAreaState* area = areaKey_->currentState();
    if (!area || !mounted()) return;
    using T = tk::ContextMenuItem::Type;
    const tk::TextSelectionLabels& labels = tk::TextSelectionLabels::of(context());
    std::vector<tk::ContextMenuItem> items;
    if (!area->selectedText().isEmpty())
      items.push_back({T::copy, labels.copy, [this] {
                         // The state is looked up again at the time of the click, because the area
                         // may have gone while the menu was open. Copying comes before the menu is
                         // removed.
                         if (auto* a = areaKey_->currentState()) a->copy();
                         menu_.remove();
                       }});
    items.push_back({T::selectAll, labels.selectAll, [this] {
                       if (auto* a = areaKey_->currentState()) a->selectAll();
                       menu_.remove();
                     }});
    // Read here from the area's own context, as the menu is built under a different one and
    // couldn't tell what surface it was opened from.
    const bool elevated = ElevatedSurfaceTheme::isIn(context());
    // The builder runs after this method has returned, so it holds copies of the position, items
    // and surface flag.
    menu_.show(context(), [global, items, elevated](tk::BuildContext&) {
      auto menu = tk::mk<TextSelectionMenu>(global, std::nullopt, items);
      menu->ownerElevated = elevated;
      return menu;
    });
  }
  // Made once per state, so rebuilds find the same inner area and its selection survives them.
  std::shared_ptr<tk::GlobalKey<tk::SelectionAreaState>> areaKey_ = tk::globalKey<tk::SelectionAreaState>("selection area");
  tk::ContextMenuController menu_;
  tk::FocusNode focus_{"SelectionArea"};
};

}  // namespace

std::unique_ptr<tk::StateBase> SelectionArea::createState() const { return std::make_unique<SelectionAreaState>(); }

}  // namespace tessel
