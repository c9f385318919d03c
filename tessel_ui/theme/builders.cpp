#include "tessel_ui/theme/builders.h"

#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/rendering/render_view.h"
#include "platform/toolkit/widgets/binding.h"
#include "platform/toolkit/widgets/element.h"

#include "tessel_ui/theme/motion.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

namespace tessel {

namespace {
class MemoBuilderState : public tk::State<MemoBuilder> {
 public:
  // The builder runs in an inner element that keeps its own scope dependencies, so handing
  // out the same inner view skips the subtree while a scope change still rebuilds it.
  tk::ViewPtr build(tk::BuildContext&) override {
    if (!built_) {
      auto builder = view().builder;
      built_ = tk::mk<tk::Builder>([builder](tk::BuildContext& c) { return builder(c); });
    }
    return built_;
  }
  void didUpdateView(const tk::View& old) override {
    if (static_cast<const MemoBuilder&>(old).deps != view().deps) built_.reset();
  }

 private:
  tk::ViewPtr built_;
};
}  // namespace

std::unique_ptr<tk::StateBase> MemoBuilder::createState() const { return std::make_unique<MemoBuilderState>(); }

std::size_t IconButtonData::hashCode() const {
  std::size_t h = std::hash<const void*>{}(glyph.get());
  auto mix = [&](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
  mix(bool(onPressed));
  mix(tooltip ? qHash(*tooltip) : 0);
  mix(isLoading);
  mix(isSelected);
  mix(bool(menuItems));
  return h;
}

QString IconButtonData::toString() const {
  auto fn = [](bool set) { return set ? QStringLiteral("Closure") : QStringLiteral("null"); };
  QString g = glyph ? QStringLiteral("Glyph@0x%1").arg(quintptr(glyph.get()), 0, 16) : QStringLiteral("null");
  return QStringLiteral("IconButtonData(glyph: ") + g + QStringLiteral(", onPressed: ") + fn(bool(onPressed)) +
         QStringLiteral(", tooltip: ") + (tooltip ? *tooltip : QStringLiteral("null")) +
         QStringLiteral(", isLoading: ") + (isLoading ? "true" : "false") + QStringLiteral(", isSelected: ") +
         (isSelected ? "true" : "false") + QStringLiteral(", menuItems: ") + fn(bool(menuItems)) + QStringLiteral(")");
}

std::chrono::microseconds frameIntervalOf(tk::BuildContext& ctx) {
  double rate = 0;
  // A context shows a view only when its render tree hangs below the window's root.
  tk::RenderObject* r = ctx.findRenderObject();
  const tk::RenderObject* top = r;
  while (top && top->parent()) top = top->parent();
  if (top && dynamic_cast<const tk::RenderView*>(top) && qGuiApp) {
    // The display that shows the view's window; the primary one only while the window is unknown.
    tk::Binding* binding = tk::Binding::instance();
    QScreen* screen = binding && binding->window ? binding->window->screen() : nullptr;
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (screen) rate = screen->refreshRate();
  }
  return frameIntervalForRate(rate);
}

}  // namespace tessel
