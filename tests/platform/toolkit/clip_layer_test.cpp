// Clip pushes that keep their layer across frames, children hidden from semantics, and the
// cross alignment of wrapped runs.
#include "platform/toolkit/rendering/container_box.h"
#include "platform/toolkit/rendering/layer.h"
#include "platform/toolkit/rendering/painting_context.h"
#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/opacity.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/widgets/wrap.h"
#include <gtest/gtest.h>
#include <functional>

using namespace tk;
using tk::test::Tester;

namespace {
// Lays its children side by side, clips them to its width through a kept clip layer, and hides
// every child at or after `shown` from paint, hits and semantics.
class RenderClippedRow : public RenderContainerBox {
 public:
  int shown = 1 << 30;
  double width = 100;
  LayerHandle<ClipPathLayer> clip;
  void performLayout() override {
    double x = 0;
    for (RenderBox* c : children_) {
      c->layout(BoxConstraints(0, kInfinity, 0, constraints().maxHeight), true);
      setChildOffset(c, {x, 0});
      x += c->size.width;
    }
    size = constraints().constrain({width, 30});
  }
  void paint(PaintingContext& ctx, Offset offset) override {
    ctx.pushClipRect(needsCompositing(), offset, Rect::fromOffsetSize({}, size),
                     [this](PaintingContext& c, Offset o) {
                       for (int i = 0; i < int(children_.size()) && i < shown; ++i)
                         c.paintChild(children_[i], o + childOffset(children_[i]));
                     },
                     Clip::hardEdge, &clip);
  }
  void visitChildrenForSemantics(const std::function<void(RenderObject*)>& fn) const override {
    for (int i = 0; i < int(children_.size()) && i < shown; ++i) fn(children_[i]);
  }
};

class ClippedRow : public MultiChildRenderObjectView {
 public:
  ClippedRow(Views c, int shown) : MultiChildRenderObjectView(std::move(c)), shown(shown) {}
  int shown;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& ctx) const override {
    auto r = std::make_unique<RenderClippedRow>();
    updateRenderObject(ctx, *r);
    return r;
  }
  void updateRenderObject(BuildContext&, RenderObject& r) const override {
    auto& row = static_cast<RenderClippedRow&>(r);
    if (row.shown == shown) return;
    row.shown = shown;
    row.markNeedsPaint();
    row.markNeedsSemanticsUpdate();
  }
};

ViewPtr labelled(QString label, double w) {
  SemanticsConfiguration c;
  c.label = std::move(label);
  return mk<Semantics>(c, mk<SizedBox>(w, 20));
}

// A child that needs compositing (a fade), so the clip must be a layer.
ViewPtr faded(QString label) { return mk<Opacity>(0.5, labelled(std::move(label), 60)); }
}  // namespace

TEST(ClipLayers, ACompositedClipKeepsItsLayerAcrossFrames) {
  Tester t({300, 100});
  t.pumpView(mk<ClippedRow>(Views{faded("a"), faded("b")}, 2));
  auto* row = dynamic_cast<RenderClippedRow*>(t.renderBox(test::byType<ClippedRow>()));
  ASSERT_NE(row, nullptr);
  ASSERT_TRUE(row->clip);
  ClipPathLayer* first = row->clip.get();
  EXPECT_EQ(first->kind(), LayerKind::clipRect);
  EXPECT_EQ(first->parent() != nullptr, true);
  // A repaint reuses the layer: same object, still in the tree once, with the new children.
  t.pumpView(mk<ClippedRow>(Views{faded("a"), faded("b")}, 1));
  EXPECT_EQ(row->clip.get(), first);
  ASSERT_NE(first->parent(), nullptr);
  int inParent = 0;
  for (const auto& l : first->parent()->children()) inParent += l.get() == first;
  EXPECT_EQ(inParent, 1);
  EXPECT_FALSE(t.dumpLayerTree().isEmpty());
  // Without compositing the clip goes onto the canvas and the kept layer is released.
  t.pumpView(mk<ClippedRow>(Views{labelled("a", 60), labelled("b", 60)}, 2));
  EXPECT_FALSE(row->clip);
}

TEST(ClipLayers, TheHandleIsOptionalAndClipNoneReleasesIt) {
  // The handle is optional: callers that keep none get a fresh layer each time, as before.
  auto root = std::make_shared<ContainerLayer>();
  LayerHandle<ClipPathLayer> kept;
  for (int frame = 0; frame < 2; ++frame) {
    root->removeAllChildren();
    PaintingContext ctx(root.get(), Rect::fromLTWH(0, 0, 100, 100));
    ctx.pushClipRect(true, {10, 10}, Rect::fromLTWH(0, 0, 50, 50), [](PaintingContext&, Offset) {}, Clip::hardEdge, &kept);
    ctx.pushClipRect(true, {0, 0}, Rect::fromLTWH(0, 0, 20, 20), [](PaintingContext&, Offset) {});
    ctx.stopRecordingIfNeeded();
    ASSERT_EQ(root->children().size(), 2u);
    EXPECT_EQ(root->children()[0].get(), kept.get());
    EXPECT_EQ(static_cast<ClipPathLayer*>(root->children()[0].get())->clipBounds, Rect::fromLTWH(10, 10, 50, 50));
  }
  // A clip of none paints directly and releases the handle.
  PaintingContext ctx(root.get(), Rect::fromLTWH(0, 0, 100, 100));
  ctx.pushClipRect(true, {}, Rect::fromLTWH(0, 0, 5, 5), [](PaintingContext&, Offset) {}, Clip::none, &kept);
  EXPECT_FALSE(kept);
}

// A fade and a colour filter given a handle push the layer it keeps, with the new value.
TEST(ClipLayers, AFadeAndAFilterKeepTheirLayerAcrossPaints) {
  auto root = std::make_shared<ContainerLayer>();
  LayerHandle<OpacityLayer> fade;
  LayerHandle<ColorFilterLayer> filter;
  const ColorFilter filters[] = {ColorFilter::fromMode(colors::red, BlendMode::srcIn), ColorFilter::fromMode(colors::blue, BlendMode::srcIn)};
  std::vector<const Layer*> seen;
  for (int frame = 0; frame < 2; ++frame) {
    root->removeAllChildren();
    PaintingContext ctx(root.get(), Rect::fromLTWH(0, 0, 100, 100));
    ctx.pushOpacity({5, 5}, frame ? 0.25 : 0.75, [](PaintingContext&, Offset) {}, &fade);
    ctx.pushColorFilter({}, filters[frame], [](PaintingContext&, Offset) {}, &filter);
    ctx.pushOpacity({}, 0.5, [](PaintingContext&, Offset) {});  // no handle: a new layer each time
    ctx.stopRecordingIfNeeded();
    ASSERT_EQ(root->children().size(), 3u);
    EXPECT_EQ(root->children()[0].get(), fade.get());
    EXPECT_EQ(root->children()[1].get(), filter.get());
    EXPECT_DOUBLE_EQ(fade->alpha, frame ? 0.25 : 0.75);
    EXPECT_TRUE(filter->filter == filters[frame]);
    if (frame == 0) seen = {fade.get(), filter.get()};
  }
  EXPECT_EQ(seen[0], fade.get());
  EXPECT_EQ(seen[1], filter.get());
}

TEST(SemanticsChildren, ARenderObjectReportsOnlyTheChildrenItShows) {
  Tester t({300, 100});
  t.pumpView(mk<ClippedRow>(Views{labelled("shown", 40), labelled("hidden", 40)}, 1));
  QString dump = t.dumpSemanticsTree();
  EXPECT_TRUE(dump.contains("\"shown\"")) << dump.toStdString();
  EXPECT_FALSE(dump.contains("hidden")) << dump.toStdString();
  // Showing it again brings it back.
  t.pumpView(mk<ClippedRow>(Views{labelled("shown", 40), labelled("hidden", 40)}, 2));
  dump = t.dumpSemanticsTree();
  EXPECT_TRUE(dump.contains("\"hidden\"")) << dump.toStdString();
}

TEST(WrapCross, ChildrenSitAcrossTheirRunByTheAlignment) {
  struct Case {
    WrapCrossAlignment alignment;
    double smallTop;
  };
  for (Case c : {Case{WrapCrossAlignment::start, 0}, Case{WrapCrossAlignment::center, 10}, Case{WrapCrossAlignment::end, 20}}) {
    Tester t({300, 100});
    auto small = keyed(valueKey(QString("small")), mk<SizedBox>(20, 10));
    auto wrap = mk<Wrap>(Views{small, mk<SizedBox>(20, 30)});
    wrap->crossAxisAlignment = c.alignment;
    t.pumpView(mk<Align>(Alignment::topLeft(), wrap));
    EXPECT_DOUBLE_EQ(t.globalRect(test::byKey(valueKey(QString("small")))).top, c.smallTop) << int(c.alignment);
  }
}
