#pragma once
// Our HTML view on litehtml: a render box that lays cleaned HTML out with one stylesheet of ours
// and draws it through the toolkit's canvas and text, with the document's images as child views.
#include "platform/toolkit/foundation/callback.h"
#include "platform/toolkit/gestures/mouse_tracking.h"
#include "platform/toolkit/gestures/tap.h"
#include "platform/toolkit/rendering/container_box.h"
#include "platform/toolkit/widgets/element.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace ks::widgets {

class HtmlDocument;

// Lays out and paints one HTML text (its `img` sources are the indexes of its children) at the
// width offered, or `fallbackWidth` when that is unbounded. Each child is laid out loosely at the
// content width first; its size is the size of its `img` element, where it is then placed. Runs
// no script and loads nothing: the stylesheet is the only one. When the document cannot be made
// or laid out, its text is drawn plain instead. Owns its document; the link callback is shared.
class RenderHtml : public tk::RenderContainerBox, public tk::MouseTrackerAnnotation {
 public:
  RenderHtml();
  ~RenderHtml() override;
  // The HTML, the stylesheet and the base font remake the document and mark layout on a change.
  void setHtml(const QString& html);
  void setStyleSheet(const QString& css);
  void setBaseFont(const QStringList& families, double size);
  void setFallbackWidth(double w);
  // The colour of the plain text shown when the document fails; marks paint.
  void setPlainColor(tk::Color c) { if (c == plainColor_) return; plainColor_ = c; markNeedsPaint(); }
  // The first `n` children are the images; the rest stand for the links, in order, for
  // assistive tools (laid out over each link's words, never hit).
  void setImageCount(int n) { if (n == imageCount_) return; imageCount_ = n; markNeedsLayout(); }
  // A tap on a link hands its address (as written) here.
  void setOnLinkTap(tk::Fn<void(const QString&)> f) { onLinkTap_ = std::move(f); }

  // The address of the link at a local point; empty when there is none.
  QString linkAt(tk::Offset local) const;
  // The document's text, as an assistive tool reads it.
  QString plainText() const;
  // Whether the document failed and its text shows plain.
  bool showsPlainText() const;
  // Where the document put image `index` and the words of link `index`, in local coordinates.
  tk::Rect imageRect(int index) const;
  tk::Rect linkRect(int index) const;

  void performLayout() override;
  tk::Size computeDryLayout(const tk::BoxConstraints& c) override;
  double computeMinIntrinsicHeight(double w) override { return heightAt(w); }
  double computeMaxIntrinsicHeight(double w) override { return heightAt(w); }
  double computeMaxIntrinsicWidth(double h) override;
  void paint(tk::PaintingContext& ctx, tk::Offset offset) override;
  // Remembers the point for the mouse tracker, which asks for the cursor right after its hit test.
  bool hitTestSelf(tk::Offset p) override {
    lastHit_ = p;
    return true;
  }
  // The hand over a link.
  tk::MouseCursor cursor() const override { return linkAt(lastHit_).isEmpty() ? tk::MouseCursor::defer : tk::MouseCursor::click; }
  bool hitTestChildren(tk::HitTestResult& r, tk::Offset p) override;
  void handleEvent(const tk::PointerEvent& e, const tk::HitTestEntry& entry) override;
  void describeSemanticsConfiguration(tk::SemanticsConfiguration& c) const override;
  bool hasSemantics() const override { return true; }
  void detach() override;

 private:
  double widthFor(const tk::BoxConstraints& c) const;
  double heightAt(double width);
  void invalidate();
  std::unique_ptr<HtmlDocument> doc_;
  QString html_, css_;
  QStringList families_;
  double fontSize_ = 14;
  double fallbackWidth_ = 800;
  tk::Color plainColor_ = tk::colors::black;
  tk::Fn<void(const QString&)> onLinkTap_;
  std::unique_ptr<tk::TapGestureRecognizer> tap_;
  QString pressedLink_;
  tk::Offset lastHit_;
  int imageCount_ = -1;  // all children are images
};

// The view of a `RenderHtml`: cleaned HTML with indexed images, our stylesheet, the base font,
// the image views in document order, then one view per link.
class HtmlBody : public tk::MultiChildRenderObjectView {
 public:
  HtmlBody(tk::Views images, tk::Views links) : tk::MultiChildRenderObjectView(std::move(images)), imageCount(int(children.size())) {
    for (auto& l : links) children.push_back(std::move(l));
  }
  int imageCount;
  QString html;
  QString styleSheet;
  QStringList fontFamilies;
  double fontSize = 14;
  double fallbackWidth = 800;
  tk::Color plainColor = tk::colors::black;
  tk::Fn<void(const QString&)> onLinkTap;
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext& ctx) const override;
  void updateRenderObject(tk::BuildContext& ctx, tk::RenderObject& r) const override;
};

}  // namespace ks::widgets
