#pragma once
// Small inherited scopes: emoji font, measure, list text scale, insets covered by floating
// bars, page activity, sheets, record filters and the view's size class.
#include "platform/toolkit/foundation/callback.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/scheduler/animation.h"
#include "platform/toolkit/widgets/element.h"
#include "tessel_ui/theme/list_vocabulary.h"
#include "tessel_ui/theme/measure.h"

#include <QRegularExpression>
#include <any>

namespace tessel {

// Template for scopes that publish one value and notify when it differs.
template <class Self, class T>
class ValueScope : public tk::InheritedView {
 public:
  ValueScope(T value, tk::ViewPtr child) : InheritedView(std::move(child)), value(std::move(value)) {}
  bool updateShouldNotify(const tk::InheritedView& old) const override {
    return !(static_cast<const Self&>(old).value == value);
  }
  static const Self* nearest(tk::BuildContext& ctx) { return ctx.dependOn<Self>(); }
  T value;
};

// The emoji family and pattern for the text below.
class EmojiFont : public tk::InheritedView {
 public:
  EmojiFont(QString family, std::shared_ptr<const QRegularExpression> pattern, tk::ViewPtr child)
      : InheritedView(std::move(child)), family(std::move(family)), pattern(std::move(pattern)) {}
  bool updateShouldNotify(const tk::InheritedView& old) const override {
    const auto& o = static_cast<const EmojiFont&>(old);
    return o.family != family || o.pattern != pattern;
  }
  static const EmojiFont* of(tk::BuildContext& ctx) { return ctx.dependOn<EmojiFont>(); }
  QString family;
  std::shared_ptr<const QRegularExpression> pattern;
};

// Hands the measure down; the kit root installs one per text scale.
class MeasureScope : public tk::InheritedView {
 public:
  MeasureScope(MeasurePtr measure, tk::ViewPtr child) : InheritedView(std::move(child)), measure(std::move(measure)) {}
  bool updateShouldNotify(const tk::InheritedView& old) const override {
    return static_cast<const MeasureScope&>(old).measure != measure;
  }
  // The kit root always provides one; asking outside it is a programming error.
  static const Measure& of(tk::BuildContext& ctx);
  MeasurePtr measure;
};

// Marks a subtree whose list texts use the compact roles.
class ListTextScope : public tk::InheritedView {
 public:
  explicit ListTextScope(tk::ViewPtr child) : InheritedView(std::move(child)) {}
  bool updateShouldNotify(const tk::InheritedView&) const override { return false; }
  // `compact` inside a scope, `regular` outside.
  static ListTextScale of(tk::BuildContext& ctx) {
    return ctx.dependOn<ListTextScope>() ? ListTextScale::compact : ListTextScale::regular;
  }
};

// The list-row height for the context's list text scale.
double listRowHeightOf(tk::BuildContext& ctx);

// Value scopes of the shell: the bottom and top insets, the floating bar's height and whether the
// page is active.
class BottomInsetScope : public ValueScope<BottomInsetScope, double> {
 public:
  using ValueScope::ValueScope;
  static double of(tk::BuildContext& ctx) {
    auto* s = nearest(ctx);
    return s ? s->value : 0.0;
  }
};

// The height above the page that a header covers; none when no header reports one.
class TopInsetScope : public ValueScope<TopInsetScope, std::optional<double>> {
 public:
  using ValueScope::ValueScope;
  static std::optional<double> of(tk::BuildContext& ctx) {
    auto* s = nearest(ctx);
    return s ? s->value : std::nullopt;
  }
};

// The height of the floating bar over the page's bottom; none without a bar.
class FloatingBarScope : public ValueScope<FloatingBarScope, double> {
 public:
  using ValueScope::ValueScope;
  static std::optional<double> of(tk::BuildContext& ctx) {
    auto* s = nearest(ctx);
    return s ? std::optional<double>(s->value) : std::nullopt;
  }
};

// Whether the enclosing page is the one shown (its polling and tickers run only then).
class PageActivityScope : public ValueScope<PageActivityScope, bool> {
 public:
  using ValueScope::ValueScope;
  // Pages poll when no page manager encloses them.
  static bool isActiveOf(tk::BuildContext& ctx) {
    auto* s = nearest(ctx);
    return s ? s->value : true;
  }
};

// The animation by which the enclosing container shows and hides its content.
class ActivityPresence : public tk::InheritedView {
 public:
  ActivityPresence(tk::AnimationPtr presence, tk::ViewPtr child) : InheritedView(std::move(child)), presence(std::move(presence)) {}
  bool updateShouldNotify(const tk::InheritedView& old) const override {
    return static_cast<const ActivityPresence&>(old).presence != presence;
  }
  // None without a container.
  static tk::AnimationPtr maybeOf(tk::BuildContext& ctx) {
    const auto* s = ctx.dependOn<ActivityPresence>();
    return s ? s->presence : nullptr;
  }
  tk::AnimationPtr presence;
};

enum class SheetType { page, bottomSheet, sideSheet, formSheet };

// The kind of sheet a subtree sits in and how to close it. The result travels as std::any.
class SheetProvider : public tk::InheritedView {
 public:
  SheetProvider(SheetType type, tk::Fn<void(std::any)> nestedPop, tk::Fn<void()> close, tk::ViewPtr child)
      : InheritedView(std::move(child)), sheetType(type), nestedPop(std::move(nestedPop)), close(std::move(close)) {}
  bool updateShouldNotify(const tk::InheritedView& old) const override {
    const auto& o = static_cast<const SheetProvider&>(old);
    return o.sheetType != sheetType || !(o.nestedPop == nestedPop) || !(o.close == close);
  }
  static const SheetProvider* of(tk::BuildContext& ctx) { return ctx.dependOn<SheetProvider>(); }
  std::shared_ptr<SheetProvider> copyWith(tk::ViewPtr child, tk::Fn<void(std::any)> nestedPop,
                                          tk::Fn<void()> close) const {
    return tk::mk<SheetProvider>(sheetType, std::move(nestedPop), std::move(close), std::move(child));
  }
  SheetType sheetType;
  tk::Fn<void(std::any)> nestedPop;
  tk::Fn<void()> close;
};

// Where a subtree hands record filters (the inspector's filter controller). Never notifies.
template <class Filter>
class RecordFilterScope : public tk::InheritedView {
 public:
  RecordFilterScope(std::function<void(const Filter&)> add, tk::ViewPtr child)
      : InheritedView(std::move(child)), addFilter(std::move(add)) {}
  bool updateShouldNotify(const tk::InheritedView&) const override { return false; }
  // Silently ignored outside a scope.
  static void add(tk::BuildContext& ctx, const Filter& filter) {
    if (const auto* s = ctx.find<RecordFilterScope>()) s->addFilter(filter);
  }
  std::function<void(const Filter&)> addFilter;
};

// The list margins of a context: the view scope's, else by the view's width.
ListInsets listInsetsOf(tk::BuildContext& ctx);

// Metrics that follow the context's text scale, damped by half and never growing.
namespace ContextMetrics {
double adaptiveScaleOf(tk::BuildContext& ctx);
double mAp(double value, tk::BuildContext& ctx);
tk::EdgeInsets listHeaderPaddingOf(tk::BuildContext& ctx);
tk::EdgeInsets baseInfoEdgeInsetsOf(tk::BuildContext& ctx);
// The distance from a compact icon button's glyph to its edge.
double minIconButtonEdgeInsetOf(tk::BuildContext& ctx);
}  // namespace ContextMetrics

enum class ViewScopeAspect : int64_t { size, isMobile, windowControls, listInsets };

// The view's size class. Dependents rebuild only for the aspects they registered.
class ViewScope : public tk::InheritedView {
 public:
  ViewScope(tk::Size size, bool isMobile, tk::Size windowControls, tk::ViewPtr child)
      : InheritedView(std::move(child)), size(size), isMobile(isMobile), windowControls(windowControls) {}
  bool updateShouldNotify(const tk::InheritedView& old) const override;
  bool updateShouldNotifyDependent(const tk::InheritedView& old, const std::set<tk::Aspect>& aspects) const override;
  ListInsets listInsets() const { return ListInsets::forWidth(size.width); }

  static tk::Size sizeOf(tk::BuildContext& ctx);
  // The scope must exist.
  static bool isMobileOf(tk::BuildContext& ctx, bool listen = true);
  static tk::Size windowControlsOf(tk::BuildContext& ctx);
  // None without a scope.
  static std::optional<ListInsets> listInsetsOf(tk::BuildContext& ctx);

  tk::Size size;
  bool isMobile;
  tk::Size windowControls;
};

}  // namespace tessel
