#include "verdane/pages/common/support_views.h"
#include "verdane/widgets/glyphs.h"

#include "platform/base/errors.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/controls/button.h"
#include "tessel_ui/overlays/sheet.h"
#include "tessel_ui/shell/card_route.h"
#include "tessel_ui/theme/context.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/navigator.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/surfaces/loading.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/widgets/app_context.h"
#include "verdane/widgets/failure_text.h"
#include "verdane/models/app/model_utils.h"

namespace ks::pages {

using tk::mk;
using tk::ViewPtr;

namespace {

// Turns each string of SVG path data into a shape and puts the extra shapes after the paths. All
// coordinates share one drawing space, in which ring() is centred on (12, 12).
tessel::GlyphPtr pathGlyph(std::initializer_list<const char*> paths, std::vector<tessel::GlyphShapePtr> extra = {}) {
  std::vector<tessel::GlyphShapePtr> shapes;
  for (const char* p : paths) shapes.push_back(std::make_shared<tessel::GlyphPath>(QString::fromLatin1(p)));
  for (auto& s : extra) shapes.push_back(std::move(s));
  return std::make_shared<tessel::Glyph>(std::move(shapes));
}

// With the default radius of 8.5 the circle runs from 3.5 to 20.5 on both axes, so the strokes of
// a circled glyph have to stay within that.
tessel::GlyphShapePtr ring(double r = 8.5) { return std::make_shared<tessel::GlyphCircle>(12, 12, r); }
tessel::GlyphShapePtr dot(double x, double y) {
  return std::make_shared<tessel::GlyphCircle>(x, y, 1.1, tessel::GlyphRole::line, true);
}

// The 72 px tinted circle of the error and empty views.
ViewPtr badge(tessel::GlyphPtr glyph, tk::Color fg, tk::Color bg) {
  // The 36 px icon is centred in the 72 px circle, which leaves 18 px on each side.
  auto icon = mk<tessel::GlyphIcon>(std::move(glyph));
  icon->size = 36;
  icon->color = fg;
  tk::BoxDecoration d;
  d.color = bg;
  d.shape = tk::BoxShape::circle;
  return mk<tk::SizedBox>(72, 72, mk<tk::DecoratedBox>(d, mk<tk::Center>(icon)));
}

ViewPtr centredText(const QString& text, tk::TextStyle style) {
  auto t = mk<tk::Text>(text, std::move(style));
  t->textAlign = tk::TextAlign::center;
  return t;
}

// The column shrinks to the height of its children; if it filled the page, Center would have no
// room left to centre it.
ViewPtr centredColumn(tk::Views children) {
  auto column = mk<tk::Column>(std::move(children));
  column->mainAxisSize = tk::MainAxisSize::min;
  return mk<tk::Center>(mk<tk::Padding>(tk::EdgeInsets::symmetric(24, 24), column));
}

}  // namespace

namespace SupportGlyphs {
// The function-local static is built on the first call, and every later call hands out the same
// object, as in the other glyph functions here. Treat a returned glyph as read-only, because a
// change would show wherever it is used.
tessel::GlyphPtr plusCircle() {
  static auto g = pathGlyph({"M12 8v8", "M8 12h8"}, {ring()});
  return g;
}
tessel::GlyphPtr cross() {
  static auto g = pathGlyph({"M6.5 6.5l11 11", "M17.5 6.5l-11 11"});
  return g;
}
// The arc forms the headband from (4.5, 12) to (19.5, 12). The two ear pieces mirror each other
// around x = 12, so edit them as a pair.
tessel::GlyphPtr headset() {
  static auto g = pathGlyph({"M4.5 15v-3a7.5 7.5 0 0 1 15 0v3", "M4.5 13.5h3v6h-1.5a1.5 1.5 0 0 1-1.5-1.5z",
                             "M19.5 13.5h-3v6h1.5a1.5 1.5 0 0 0 1.5-1.5z"});
  return g;
}
tessel::GlyphPtr checkCircle() {
  static auto g = pathGlyph({"M8.2 12.4l2.6 2.6 5-5.2"}, {ring()});
  return g;
}
// Three arcs that narrow towards the dot form the signal, and the last path strikes it through
// from corner to corner.
tessel::GlyphPtr networkOff() {
  static auto g = pathGlyph({"M2.8 9.2a13.5 13.5 0 0 1 18.4 0", "M5.9 12.6a9 9 0 0 1 12.2 0", "M9 16a4.5 4.5 0 0 1 6 0",
                             "M4 4l16 16"},
                            {dot(12, 19.3)});
  return g;
}
tessel::GlyphPtr download() {
  static auto g = pathGlyph({"M12 4.5v14", "M6.5 13l5.5 5.5 5.5-5.5"});
  return g;
}
// The stroke runs from y 7.5 to 13 and the dot, with radius 1.1, starts at 15.2, leaving a gap of
// 2.2 between them.
tessel::GlyphPtr errorCircle() {
  static auto g = pathGlyph({"M12 7.5v5.5"}, {ring(), dot(12, 16.3)});
  return g;
}
// Each dot shares its y value with a line, so a row moves only if both numbers change.
tessel::GlyphPtr list() {
  static auto g = pathGlyph({"M9 7h11", "M9 12h11", "M9 17h11"}, {dot(5, 7), dot(5, 12), dot(5, 17)});
  return g;
}
tessel::GlyphPtr document() {
  static auto g = pathGlyph({"M6.5 3.5h7.5l3.5 3.5v13.5h-11z", "M14 3.5v3.5h3.5", "M9.5 12h5", "M9.5 15.5h5"});
  return g;
}
tessel::GlyphPtr folder() {
  static auto g = pathGlyph({"M3.5 7.5a2 2 0 0 1 2-2h3.8l2 2h7.2a2 2 0 0 1 2 2v7.5a2 2 0 0 1-2 2h-13a2 2 0 0 1-2-2z"});
  return g;
}
tessel::GlyphPtr clock() {
  static auto g = pathGlyph({"M12 7.5v4.8l3.2 2"}, {ring()});
  return g;
}
// The second half is the first turned by 180 degrees around (12, 12): its start is 24 minus the
// other's, and each relative step has its sign reversed.
tessel::GlyphPtr link() {
  static auto g = pathGlyph({"M10.3 13.7a3.8 3.8 0 0 0 5.4 0l3-3a3.8 3.8 0 0 0-5.4-5.4l-1.2 1.2",
                             "M13.7 10.3a3.8 3.8 0 0 0-5.4 0l-3 3a3.8 3.8 0 0 0 5.4 5.4l1.2-1.2"});
  return g;
}
}  // namespace SupportGlyphs

// The text is tested for presence, not content, so an empty string still adds the gap and a line.
ViewPtr PageLoadingView::build(tk::BuildContext& ctx) const {
  const auto scheme = tessel::Theme::of(ctx)->colorScheme();
  auto spinner = mk<tessel::ActivityIndicator>();
  spinner->size = 36;
  spinner->color = scheme->primary;
  tk::Views children{spinner};
  if (text) {
    tk::TextStyle style = tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::subheadline);
    style.color = scheme->onSurfaceVariant;
    children.push_back(mk<tk::SizedBox>(-1, textGap));
    children.push_back(centredText(*text, style));
  }
  tk::SemanticsConfiguration sem;
  // A spinner without text still needs words for a screen reader, so the general loading text
  // takes its place.
  sem.label = text.value_or(textsOf(ctx).loading());
  sem.isLiveRegion = true;
  return mk<tk::Semantics>(sem, centredColumn(std::move(children)));
}

// The retry button is built before the layouts part, and both show it whatever onRetry holds,
// unlike ChatErrorView, which drops the button when there is no callback. Callers should therefore
// pass a working one.
ViewPtr PageErrorView::build(tk::BuildContext& ctx) const {
  const auto scheme = tessel::Theme::of(ctx)->colorScheme();
  const AppLocalizations& texts = textsOf(ctx);
  tk::TextStyle style = tessel::AppTextStyles::customOf(ctx, 14, 21, 400);
  style.color = scheme->onSurface;
  tk::SemanticsConfiguration live;
  live.label = message;
  live.isLiveRegion = true;
  auto retryIcon = mk<tessel::GlyphIcon>(widgets::AppGlyphs::refresh());
  retryIcon->size = 18;
  auto retry = mk<tessel::FilledButton>(mk<tk::Text>(texts.retry()), onRetry);
  retry->icon = retryIcon;
  // This layout returns early and uses neither the glyph nor the neutral text style prepared
  // above.
  if (plain) {
    tk::TextStyle errorStyle = tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::subheadline);
    errorStyle.color = scheme->error;
    return centredColumn({mk<tk::Semantics>(live, mk<tk::ConstrainedBox>(tk::BoxConstraints{0, 420, 0, tk::kInfinity},
                                                                         centredText(message, errorStyle))),
                          mk<tk::SizedBox>(-1, 16.0), retry});
  }
  return centredColumn({badge(glyph, scheme->error, scheme->errorContainer.withOpacity(0.55)),
                        mk<tk::SizedBox>(-1, 20.0),
                        mk<tk::Semantics>(live, mk<tk::ConstrainedBox>(tk::BoxConstraints{0, 420, 0, tk::kInfinity},
                                                                       centredText(message, style))),
                        mk<tk::SizedBox>(-1, 24.0), retry});
}

// There is no build context at this point, so the styling waits inside a Builder. The text is
// captured by copy, because the builder runs after the caller's reference may have ended.
ViewPtr plainPageEmpty(const QString& text) {
  return mk<tk::Builder>([text](tk::BuildContext& ctx) -> ViewPtr {
    tk::TextStyle style = tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::subheadline);
    style.color = tessel::Theme::of(ctx)->colorScheme()->onSurfaceVariant;
    return mk<tk::Center>(mk<tk::Padding>(tk::EdgeInsets::all(24), centredText(text, style)));
  });
}

// The constructor has no parameter for the plain layout, so the flag is set on the new view before
// it is handed out.
ViewPtr plainPageError(QString message, tk::Fn<void()> onRetry) {
  auto view = mk<PageErrorView>(std::move(message), std::move(onRetry));
  view->plain = true;
  return view;
}

// The hint and the gap above it are added only together, so a missing hint leaves no empty space
// below the title.
ViewPtr PageEmptyView::build(tk::BuildContext& ctx) const {
  const auto scheme = tessel::Theme::of(ctx)->colorScheme();
  tk::TextStyle titleStyle = tessel::AppTextStyles::customOf(ctx, 16, 22, 600);
  titleStyle.color = scheme->onSurface;
  tk::Views children{badge(glyph, scheme->primary, scheme->primaryContainer.withOpacity(0.55)),
                     mk<tk::SizedBox>(-1, 20.0), centredText(title, titleStyle)};
  if (hint) {
    tk::TextStyle hintStyle = tessel::AppTextStyles::customOf(ctx, 13, 18, 400);
    hintStyle.color = scheme->onSurfaceVariant;
    children.push_back(mk<tk::SizedBox>(-1, 6.0));
    children.push_back(centredText(*hint, hintStyle));
  }
  return centredColumn(std::move(children));
}

QString withoutExceptionPrefix(QString text) { return widgets::withoutExceptionText(std::move(text)); }

// Trimming comes last, so that white space left at the ends once the prefix is removed goes too.
QString failureText(const std::exception_ptr& error) {
  return withoutExceptionPrefix(widgets::failureText(error)).trimmed();
}

// The conversion to local time must come before formatting. In the pattern "MM" is the month and
// "mm" the minute; seconds are cut, not rounded. For example 1700000000 reads "2023-11-14 22:13"
// where local time is UTC.
QString panelLocalMinute(int64_t unixTime) {
  return dateTimeFromUnixEpoch(unixTime).toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// The builder ignores its own context and returns the captured page, so each call of it gives the
// same view object.
rt::Future<std::any> showSupportExtend(tk::BuildContext& ctx, ViewPtr page) {
  return tessel::showExtend(ctx, [page](tk::BuildContext&) { return page; });
}

// A banner that cannot be shown never disturbs the caller: without a container or dialogs the call
// ends silently, and an exception from the lookup or the banner itself is only logged, together
// with the text.
void showPageBanner(tk::BuildContext& ctx, const QString& text, BannerLevel level) {
  sc::Container* container = tk::ProviderScope::containerOf(ctx);
  if (!container) return;
  try {
    if (AppDialogs* dialogs = container->read(appDialogsProvider)) dialogs->showBanner(text, level);
  } catch (...) {
    commonPrint().log(QStringLiteral("banner not shown: ") + text, LogLevel::warning);
  }
}

// The first call passes because nothing has been accepted yet. With an interval of 1000, an accept
// at 0 refuses a try at 600 and takes one at exactly 1000, since the comparison is strict. A
// refusal leaves last_ alone; if it moved the time, someone pressing steadily would never get
// through.
bool ActionDebounce::accept() {
  const rt::Millis now = rt::Clock::now();
  if (last_ && now - *last_ < interval_) return false;
  last_ = now;
  return true;
}

// Reading the time changes nothing, so a page can ask as often as it likes, for instance to work
// out the wait left: 600 ms into an interval of 1000 leaves 400.
std::optional<rt::Millis> ActionDebounce::sinceLast() const {
  if (!last_) return std::nullopt;
  return rt::Clock::now() - *last_;
}

}  // namespace ks::pages
