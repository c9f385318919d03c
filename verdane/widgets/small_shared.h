#pragma once
// Small views many screens share (and the guarded state change of their states): remote-control wrappers, the page frame clear of the on-screen
// keyboard, the ticking "last updated" text and the selectable text card.
#include "platform/runtime/runtime.h"
#include "platform/toolkit/foundation/callback.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/shape_border.h"
#include "platform/toolkit/painting/text_style.h"
#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/widgets/element.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace ks {
class AppLocalizations;
}

namespace ks::widgets {

// Shows its child unchanged; the activate callback is for remote controls, which the desktop has none of.
class TvActivateWrapper : public tk::StatelessView {
 public:
  TvActivateWrapper(std::function<void()> onActivate, tk::ViewPtr child) : onActivate(std::move(onActivate)), child(std::move(child)) {}
  tk::ViewPtr build(tk::BuildContext&) const override { return child; }
  std::function<void()> onActivate;
  tk::ViewPtr child;
};

// The very child without a callback, else the child in a TvActivateWrapper.
tk::ViewPtr tvActivateButton(tk::ViewPtr child, std::function<void()> onActivate = {});
// A transparent ink press target of `radius` (or `customBorder`), focusable, as a button for
// assistive tools labelled `label`.
tk::ViewPtr tvInkTarget(double radius, tk::ViewPtr child, std::function<void()> onTap = {},
                        tk::ShapeBorderPtr customBorder = {}, QString label = {});

// `child`, at most `maxWidth` wide within `padding`, centred in the height offered and scrolling
// when it does not fit.
tk::ViewPtr centredScroll(tk::ViewPtr child, double maxWidth, tk::EdgeInsets padding);

// The page background (the given colour, else the theme's scaffold colour) that absorbs hits,
// with its child kept above the on-screen keyboard; the child sees no keyboard inset.
class PageFrame : public tk::StatelessView {
 public:
  explicit PageFrame(tk::ViewPtr child, std::optional<tk::Color> background = std::nullopt)
      : child(std::move(child)), background(background) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  tk::ViewPtr child;
  std::optional<tk::Color> background;
};

// How long ago `time` was, by the largest whole unit; "unknown" for 1970 and before.
QString lastUpdateTimeDesc(const QDateTime& time, const QDateTime& now, const AppLocalizations& l, bool compact);

// The age of a time as text, refreshed once a minute while its page is active and the app is in
// the foreground; empty without a time.
class LastUpdateTimeText : public tk::StatelessView {
 public:
  LastUpdateTimeText(std::optional<QDateTime> time, tk::TextStyle style = {}, bool compact = false)
      : time(std::move(time)), style(std::move(style)), compact(compact) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  std::optional<QDateTime> time;
  tk::TextStyle style;
  bool compact;
  std::function<QDateTime()> clock;  // none: the system clock
};

// A tappable card of one text, filled with the primary colour when selected.
class SettingTextCard : public tk::StatelessView {
 public:
  SettingTextCard(QString text, bool selected, tk::Fn<void()> onTap) : text(std::move(text)), selected(selected), onTap(std::move(onTap)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  QString text;
  bool selected;
  tk::Fn<void()> onTap;
};

// For view states whose work may end after they left the screen: safeSetState does nothing once
// the state is unmounted; `now` changes it at once, else after the current frame and only if it is
// still mounted then. The state owns the liveness flag its frame callbacks check.
template <class Base>
class SafeSetStateMixin : public Base {
 protected:
  void safeSetState(std::function<void()> change, bool now) {
    if (!this->mounted()) return;
    if (now) {
      this->setState(change);
      return;
    }
    std::weak_ptr<bool> alive = safeStateAlive_;
    tk::Scheduler::instance().addPostFrameCallback(
        [this, alive, change = std::move(change)](tk::Duration) {
          if (!alive.expired() && this->mounted()) this->setState(change);
        },
        true);
  }

 private:
  std::shared_ptr<bool> safeStateAlive_ = std::make_shared<bool>(true);
};

}  // namespace ks::widgets
