#pragma once
// The app's own 32-pixel window header in place of the system title bar: a drag area that moves
// the window and maximises it on a double click, and four caption buttons at the right edge (pin
// on top, minimise, maximise or restore, close). It lies over the top of the content, which
// starts below it.
#include "platform/toolkit/foundation/callback.h"
#include "platform/toolkit/widgets/element.h"
#include "verdane/manager/window_caption.h"
#include <optional>

namespace ks {

// Width x height of one caption button: 46 x 32.
tk::Size getCaptionButtonSize();

// The header layout around `child`; rebuilds with the mobile-view flag and the version counter.
// The window functions come through `port` (the native ones by default).
class WindowHeaderContainer : public tk::StatelessView {
 public:
  explicit WindowHeaderContainer(tk::ViewPtr child, WindowCaptionPort port = nativeWindowCaptionPort())
      : child(std::move(child)), port(std::move(port)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  tk::ViewPtr child;
  WindowCaptionPort port;
};

// A gap of `headerHeight` above the child and the header over the top edge, clipped, in an
// overlay of its own (the caption buttons' tooltips need one above the app's navigator).
class WindowHeaderLayout : public tk::StatefulView {
 public:
  WindowHeaderLayout(double headerHeight, tk::ViewPtr header, tk::ViewPtr child)
      : headerHeight(headerHeight), header(std::move(header)), child(std::move(child)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  double headerHeight;
  tk::ViewPtr header;
  tk::ViewPtr child;
};

// The header: its state owns one caption controller for its whole life and disposes it with
// itself; the bar is opaque in the mobile view, else follows the window blur.
class WindowHeader : public tk::StatefulView {
 public:
  explicit WindowHeader(WindowCaptionPort port) : port(std::move(port)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  WindowCaptionPort port;
};

// The bar: a surface with a divider along its bottom, the drag area over all of it and the
// actions on top at the right edge. With a blur opacity the surface is transparent and the drag
// area the chrome colour at that opacity, so the window's backdrop shows through.
class WindowHeaderBar : public tk::StatelessView {
 public:
  explicit WindowHeaderBar(tk::ViewPtr actions) : actions(std::move(actions)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  double height = 32;
  tk::Fn<void()> onDragStart;
  tk::Fn<void()> onDoubleTap;
  std::optional<double> blurOpacity;
  tk::ViewPtr actions;
};

// The four caption buttons for one caption state, left to right: pin, minimise, maximise or
// restore, close; each with its tooltip as its label.
class WindowHeaderActions : public tk::StatelessView {
 public:
  explicit WindowHeaderActions(WindowCaptionState state) : state(state) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  WindowCaptionState state;
  tk::Fn<void()> onPin, onMinimize, onMaximize, onClose;
};

}  // namespace ks
