/*
 * Draws the app's own title bar and lays it over the content. WindowHeaderContainer hands the
 * header and the content to WindowHeaderLayout, which stacks them inside one lasting overlay
 * entry. WindowHeaderState owns the caption controller, rebuilds when it publishes, and connects
 * the buttons and the drag area to the controller, the port or the system action. WindowHeaderBar
 * and WindowHeaderActions hold no state and draw from the values and callbacks they are given. The
 * window calls behind the buttons and the drag area start as tasks through run.
 */
#include "verdane/manager/window_header.h"
#include "platform/runtime/runtime.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/clip.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/gesture_detector.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/overlay.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/stack.h"
#include "tessel_ui/controls/button.h"
#include "tessel_ui/surfaces/icons/animated_glyph.h"
#include "tessel_ui/surfaces/icons/caption_icon.h"
#include "tessel_ui/surfaces/icons/glyph.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/surfaces/skeleton.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/color_scheme.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/common/desktop/window_placement.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/providers/action_system.h"
#include "verdane/providers/runtime_state.h"

namespace ks {

namespace {

using tk::WidgetState;
using tk::WidgetStates;

constexpr double kPinGlyphSize = 16;

// A push pin: the head is the body that fills in while pinned, the needle a line.
tessel::GlyphPtr pinGlyph() {
  // Built on first use and shared by every later build. The head is symmetrical about x = 12 (6.5
  // and 17.5, 8.5 and 15.5, 9.5 and 14.5), and the needle runs down that same axis from the head's
  // lower edge at 13.5 to 21.
  static const tessel::GlyphPtr glyph = std::make_shared<tessel::Glyph>(std::vector<tessel::GlyphShapePtr>{
      std::make_shared<tessel::GlyphPolyline>(
          std::vector<tessel::GlyphVertex>{{8.5, 3, 1}, {15.5, 3, 1}, {14.5, 9, 0}, {17.5, 13.5, 1}, {6.5, 13.5, 1},
                                           {9.5, 9, 0}},
          true, tessel::GlyphRole::body),
      std::make_shared<tessel::GlyphPolyline>(std::vector<tessel::GlyphVertex>{{12, 13.5, 0}, {12, 21, 0}}, false,
                                              tessel::GlyphRole::line)});
  return glyph;
}

// The look every caption button shares: exactly 46 x 32, square, no spacing, no enlarged tap target,
// the glyph in onSurface, an onSurfaceVariant overlay (10 % pressed or focused, 8 % hovered).
tessel::ButtonStyle captionStyle(const tessel::ColorScheme& scheme) {
  tessel::ButtonStyleValues v;
  // The style and the box in captionButton take their size from the same function, so a new size
  // is set in one place.
  v.fixedSize = getCaptionButtonSize();
  v.minimumSize = getCaptionButtonSize();
  v.padding = tessel::ButtonPadding(tk::EdgeInsets::all(0));
  v.tapTargetSize = tessel::TapTargetSize::shrinkWrap;
  v.shape = std::make_shared<tk::RoundedRectangleBorder>();
  v.foregroundColor = scheme.onSurface;
  v.pressLook = tessel::PressLook::none;
  tessel::ButtonStyle s = tessel::ButtonStyle::from(v);
  const tessel::Color variant = scheme.onSurfaceVariant;
  // The overlay depends on the button's state, so it is a resolver set on the finished style, not
  // one of the plain values above.
  s.overlayColor = tk::WidgetStateProperty<tessel::Color>::resolveWith(
      [variant](const WidgetStates& st) -> std::optional<tessel::Color> {
        // Tested before hover, because a pressed button is usually hovered too and should get the
        // stronger 10 %.
        if (st.contains(WidgetState::pressed) || st.contains(WidgetState::focused)) return variant.withOpacity(0.10);
        if (st.contains(WidgetState::hovered)) return variant.withOpacity(0.08);
        return std::nullopt;
      });
  return s;
}

// The close button over the shared look: the error colour behind an onError glyph while hovered or
// pressed, and an onError overlay at 12 % when pressed.
tessel::ButtonStyle closeStyle(const tessel::ColorScheme& scheme) {
  // Size, shape and padding stay as shared; only the three colour properties below are replaced.
  tessel::ButtonStyle s = captionStyle(scheme);
  const tessel::Color error = scheme.error, onError = scheme.onError, onSurface = scheme.onSurface;
  // Focus is left out on purpose of the test: a close button that is only focused keeps the
  // onSurface glyph and gets no error fill.
  auto hot = [](const WidgetStates& st) { return st.contains(WidgetState::hovered) || st.contains(WidgetState::pressed); };
  s.backgroundColor = tk::WidgetStateProperty<tessel::Color>::resolveWith(
      [hot, error](const WidgetStates& st) -> std::optional<tessel::Color> {
        if (hot(st)) return error;
        return std::nullopt;
      });
  s.foregroundColor = tk::WidgetStateProperty<tessel::Color>::resolveWith(
      [hot, onError, onSurface](const WidgetStates& st) -> std::optional<tessel::Color> {
        return hot(st) ? onError : onSurface;
      });
  const tessel::Color variant = scheme.onSurfaceVariant;
  s.overlayColor = tk::WidgetStateProperty<tessel::Color>::resolveWith(
      [onError, variant](const WidgetStates& st) -> std::optional<tessel::Color> {
        // Pressed wins over focused. Hover alone returns no overlay here, since the background has
        // already turned to the error colour; a press adds 12 % of onError on top of that fill.
        if (st.contains(WidgetState::pressed)) return onError.withOpacity(0.12);
        if (st.contains(WidgetState::focused)) return variant.withOpacity(0.10);
        return std::nullopt;
      });
  return s;
}

// Wraps an icon button in a fixed box and a single semantics node. The tooltip doubles as the
// accessible label, and an empty onPressed yields a node that is marked disabled and offers no tap
// action.
tk::ViewPtr captionButton(tk::ViewPtr glyph, const QString& tooltip, tessel::ButtonStyle style, tk::Fn<void()> onPressed) {
  auto button = tk::mk<tessel::IconButton>(std::move(glyph), onPressed);
  button->style = std::move(style);
  button->tooltip = tooltip;
  tk::SemanticsConfiguration sem;
  sem.isButton = true;
  sem.isEnabled = bool(onPressed);
  sem.label = tooltip;
  sem.isSemanticBoundary = true;
  // The node speaks for the whole button, so the inner button's own semantics are left out and the
  // label is not announced twice.
  sem.excludeChildren = true;
  if (onPressed) sem.actions[tk::SemanticsAction::tap] = [onPressed] { onPressed(); };
  const tk::Size size = getCaptionButtonSize();
  return tk::mk<tk::Semantics>(std::move(sem), tk::mk<tk::SizedBox>(size.width, size.height, button));
}

// Runs a window call from a button; its failure goes on out of the button (to the app's error
// report) and leaves the caption state as it was.
void run(std::function<QCoro::Task<void>()> call, const QString& what) {
  // A port may leave a function empty; the press then does nothing.
  if (!call) return;
  // The lambda captures nothing and takes the function as a parameter, which places it in the
  // coroutine frame. A capture would belong to the lambda object, which is gone once run returns
  // while the task may still be waiting.
  auto calling = [](std::function<QCoro::Task<void>()> c) -> QCoro::Task<void> {
    auto t = c();
    co_await std::move(t);
  };
  rt::spawn(calling(std::move(call)), what);
}

// Hands back the same overlay on every build, so what lives inside it survives a change of header,
// height or child.
class WindowHeaderLayoutState : public tk::State<WindowHeaderLayout> {
 public:
  void didUpdateView(const tk::View&) override {
    // The overlay object does not change between builds, so a new view shows up only when the
    // entry is marked. Before the overlay has mounted the entry there is nothing to mark, and its
    // first build reads the newest view anyway.
    if (entry_ && entry_->mounted()) entry_->markNeedsBuild();
  }
  tk::ViewPtr build(tk::BuildContext&) override {
    if (!entry_) {
      // One entry for the life of the layout; it reads the newest view when it rebuilds.
      entry_ = std::make_shared<tk::OverlayEntry>([this](tk::BuildContext&) -> tk::ViewPtr {
        const WindowHeaderLayout& v = view();
        // The empty box reserves headerHeight at the top, so the child starts below the header and
        // is not covered by it.
        auto column = tk::mk<tk::Column>(tk::Views{tk::mk<tk::SizedBox>(-1, v.headerHeight), tk::Expanded(v.child)});
        column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
        // The header comes after the column and so lies on top. It is pinned to the left, top and
        // right with the bottom left open, which lets it keep its own height.
        auto stack = tk::mk<tk::Stack>(
            tk::Views{tk::PositionedFill(column), tk::Positioned(tk::PositionedArgs{0, 0, 0, std::nullopt}, v.header)});
        stack->clip = tk::Clip::hardEdge;
        return stack;
      });
      overlay_ = tk::mk<tk::Overlay>(std::vector<tk::OverlayEntryPtr>{entry_});
    }
    return overlay_;
  }

 private:
  tk::OverlayEntryPtr entry_;
  tk::ViewPtr overlay_;
};

class WindowHeaderState : public tk::State<WindowHeader> {
 public:
  void initState() override {
    // The controller takes the port of the view present at mount and keeps it for the life of this
    // state.
    controller_ = std::make_unique<WindowCaptionController>(view().port);
    // Set before start, so the first synchronisation already causes a redraw. The setState body is
    // empty because the values live in the controller and build reads them from there.
    controller_->setListener([this](const WindowCaptionState&) { setState([] {}); });
    // The window listener is registered before this call returns; only the reading of the three
    // flags goes on as a task.
    auto starting = controller_->start();
    rt::spawn(guardedSync(std::move(starting)), QStringLiteral("window caption"));
  }
  void dispose() override {
    // Comes first because it clears the listener: a window answer that arrives later can no longer
    // call setState on a state that has been disposed.
    controller_->dispose();
    tk::State<WindowHeader>::dispose();
  }

  tk::ViewPtr build(tk::BuildContext&) override {
    WindowCaptionController* c = controller_.get();
    const WindowCaptionPort port = view().port;
    return tk::mk<tk::Consumer>([c, port](tk::BuildContext&, tk::WatchRef& ref) -> tk::ViewPtr {
      // The mobile view draws the bar opaque even over a backdrop effect.
      const bool mobile = ref.watch(isMobileViewProvider);
      // On a mobile view the blur provider is not even watched, so its changes cause no rebuild
      // there.
      const std::optional<double> blur = mobile ? std::nullopt : ref.watch(windowBlurProvider);
      sc::Container* container = &ref.container();
      auto actions = tk::mk<WindowHeaderActions>(c->value());
      actions->onPin = [c] { run([c] { return c->togglePin(); }, QStringLiteral("Window pin")); };
      // Minimising changes none of the three flags, so it goes straight to the port instead of
      // through the controller.
      actions->onMinimize = [port] { run(port.minimize, QStringLiteral("Window minimize")); };
      actions->onMaximize = [c] { run([c] { return c->toggleMaximized(); }, QStringLiteral("Window maximize")); };
      // The port has no close call; closing is left to the system action, looked up in the
      // container at the moment of the press.
      actions->onClose = [container] {
        run([container] { return container->notifier(systemActionProvider)->handleClose(); },
            QStringLiteral("Window close"));
      };
      auto bar = tk::mk<WindowHeaderBar>(actions);
      bar->height = desktop::kHeaderHeight;
      bar->onDragStart = [port] { run(port.startDragging, QStringLiteral("Window drag")); };
      // Shares toggleMaximized with the button, so a double tap on the bar also leaves full screen
      // first.
      bar->onDoubleTap = [c] { run([c] { return c->toggleMaximized(); }, QStringLiteral("Window maximize")); };
      bar->blurOpacity = blur;
      return bar;
    });
  }

 private:
  // Owns the task while awaiting it and ends a failed first reading here, so it does not go on to
  // the spawned task as a button's failure does.
  static QCoro::Task<void> guardedSync(QCoro::Task<void> sync) {
    try {
      co_await std::move(sync);
    } catch (...) {
      // No native window: the buttons start from all false.
    }
  }
  std::unique_ptr<WindowCaptionController> controller_;
};

}  // namespace

tk::Size getCaptionButtonSize() { return {46, 32}; }

tk::ViewPtr WindowHeaderContainer::build(tk::BuildContext&) const {
  // Made once outside the consumer, so its rebuilds pass on the same header object.
  auto header = tk::mk<WindowHeader>(port);
  tk::ViewPtr content = child;
  return tk::mk<tk::Consumer>([header, content](tk::BuildContext&, tk::WatchRef& ref) -> tk::ViewPtr {
    // Neither watched value is used; the watches only rebuild the layout when the mobile flag or
    // the version changes.
    ref.watch(isMobileViewProvider);
    ref.watch(versionProvider);
    return tk::mk<WindowHeaderLayout>(desktop::kHeaderHeight, header, content);
  });
}

std::unique_ptr<tk::StateBase> WindowHeaderLayout::createState() const {
  return std::make_unique<WindowHeaderLayoutState>();
}

std::unique_ptr<tk::StateBase> WindowHeader::createState() const { return std::make_unique<WindowHeaderState>(); }

tk::ViewPtr WindowHeaderBar::build(tk::BuildContext& ctx) const {
  const auto& scheme = *tessel::Theme::of(ctx)->colorScheme();
  const tessel::Color chrome = tessel::chromeSurfaceOf(scheme);
  // With a blur the base is transparent and only the drag area is tinted, with chrome's alpha
  // scaled by blurOpacity, so the backdrop shows through. Without one, both layers take their
  // plain scheme colours.
  const tessel::Color surface = blurOpacity ? tk::colors::transparent : scheme.surface;
  const tessel::Color dragFill = blurOpacity ? chrome.withAlphaScaled(*blurOpacity) : chrome;

  auto drag = tk::mk<tk::GestureDetector>(tk::mk<tk::ColoredBox>(dragFill, tk::SizedBox::expand(nullptr)));
  // The whole area takes the pointer, even where its fill is see-through under a blur.
  drag->behavior = tk::HitTestBehavior::opaque;
  if (onDragStart) drag->onPanStart = [f = onDragStart](const tk::DragStartDetails&) { f(); };
  drag->onDoubleTap = onDoubleTap;

  // The spacer pushes the buttons to the end of the bar. The row is stacked above the drag layer,
  // so a press on a button reaches the button first.
  auto row = tk::mk<tk::Row>(tk::Views{tk::Spacer(), actions});
  row->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  tk::PositionedArgs line;
  line.left = 0, line.right = 0, line.bottom = 0, line.height = 1;
  auto stack = tk::mk<tk::Stack>(tk::Views{
      tk::PositionedFill(drag), tk::Positioned(line, tk::mk<tk::ColoredBox>(tessel::Divider::colorOf(ctx), nullptr)),
      tk::PositionedFill(row)});
  return tk::mk<tk::SizedBox>(-1, height, tk::mk<tk::ColoredBox>(surface, stack));
}

tk::ViewPtr WindowHeaderActions::build(tk::BuildContext& ctx) const {
  const auto* l = tk::Localizations::of<AppLocalizations>(ctx);
  const auto& scheme = *tessel::Theme::of(ctx)->colorScheme();
  const tessel::ButtonStyle common = captionStyle(scheme);

  auto pin = tk::mk<tessel::AnimatedGlyph>(pinGlyph(), state.isPinned);
  // A copy, so the smaller icon and the round shape stay with the pin and the other buttons keep
  // the shared style.
  tessel::ButtonStyle pinStyle = common;
  pinStyle.iconSize = kPinGlyphSize;
  // The pin's hover and press overlay is round, unlike the square window buttons beside it.
  pinStyle.shape = std::make_shared<tk::CircleBorder>();
  // Full screen outranks maximised, the same order as in toggleMaximized, so the tooltip names
  // what the press will do: with both flags set it offers to exit full screen.
  const QString restoreText = state.isFullScreen ? l->exitFullScreen() : state.isMaximized ? l->unmaximize() : l->maximize();
  const tessel::CaptionGlyph maxGlyph =
      state.isFullScreen || state.isMaximized ? tessel::CaptionGlyph::restore : tessel::CaptionGlyph::maximize;
  auto row = tk::mk<tk::Row>(tk::Views{
      captionButton(pin, state.isPinned ? l->unpinWindow() : l->pinWindow(), pinStyle, onPin),
      captionButton(tk::mk<tessel::CaptionIcon>(tessel::CaptionGlyph::minimize), l->minimize(), common, onMinimize),
      captionButton(tk::mk<tessel::CaptionIcon>(maxGlyph), restoreText, common, onMaximize),
      captionButton(tk::mk<tessel::CaptionIcon>(tessel::CaptionGlyph::close), l->close(), closeStyle(scheme), onClose),
  });
  // The row takes just the width of its buttons, 4 x 46 = 184, and leaves the rest of the bar to
  // the drag area.
  row->mainAxisSize = tk::MainAxisSize::min;
  return row;
}

}  // namespace ks
