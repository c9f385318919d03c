/*
 * Builds the dashboard's profile card, with the arithmetic and the painter its usage meter needs.
 * ProfilesCard::build watches the current profile and derives usage and expiry from it on each
 * rebuild, storing neither. A profile with usage goes to usageMeter, which draws a
 * WavyProgressPainter; one without gets ConfigStats, whose state owns the watch on the applied
 * counts and drops it in dispose. Taps lead to the profiles page, the custom editor, the detail
 * sheet or syncProfile, whose progress comes back through the updating provider.
 */
#include "verdane/views/dashboard/widgets/profiles_card.h"

#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/fitted_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/layout_builder.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/widgets/transform.h"
#include "tessel_ui/controls/emoji_text.h"
#include "tessel_ui/controls/tooltip.h"
#include "tessel_ui/surfaces/loading.h"
#include "tessel_ui/theme/color_scheme.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/providers/action_profiles.h"
#include "verdane/providers/list_profiles.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/setup_inputs.h"
#include "verdane/views/dashboard/widgets/applied_counts.h"
#include "verdane/views/dashboard/widgets/blocks.h"
#include "verdane/views/dashboard/widgets/glyphs.h"
#include "verdane/views/dashboard/widgets/pages.h"
#include "verdane/views/dashboard/widgets/profile_detail.h"
#include "verdane/widgets/small_shared.h"
#include "verdane/widgets/app_context.h"

#include <cmath>

namespace ks::views {

using tk::mk;
using tk::ViewPtr;
using tessel::AppTextStyle;
namespace Styles = tessel::AppTextStyles;

std::optional<ProfileUsage> profileUsageOf(const std::optional<Profile>& p) {
  // The total is the divisor below, so a zero or negative one has to leave here.
  if (!p || !p->subscriptionInfo || p->subscriptionInfo->total <= 0) return std::nullopt;
  const auto& s = *p->subscriptionInfo;
  const int64_t used = s.upload + s.download;
  // Only the fraction is clamped; `used` keeps the real sum. With 30 up, 90 down and a total of
  // 100 the bar is full at 1.0 while the text still shows 120 used.
  return ProfileUsage{std::clamp(double(used) / double(s.total), 0.0, 1.0), s.total, used};
}

std::optional<QDateTime> profileExpiryOf(const std::optional<Profile>& p) {
  // A stored expiry of 0 counts as no expiry, not as 1970, so the card falls back to naming the
  // source.
  if (!p || !p->subscriptionInfo || p->subscriptionInfo->expire < 1) return std::nullopt;
  return QDateTime::fromSecsSinceEpoch(p->subscriptionInfo->expire).toLocalTime();
}

int64_t profileDaysLeft(const QDateTime& expiry, const QDateTime& now) {
  const int64_t ms = now.msecsTo(expiry);
  // The division drops the started day: 47 hours left give 1, and 23 hours give 0, the same as an
  // expiry that has passed.
  return ms < 0 ? 0 : ms / 86'400'000;
}

// Rounds to whole percent, so 0.125 gives "13%" and 0.996 already reads "100%" although the bar is
// not quite full.
QString profilePercentOf(double fraction) { return QString::number(int64_t(std::round(fraction * 100))) + QStringLiteral("%"); }

// Lays the parts out from the left with 2 kept free at both ends for the round caps. At width 104
// and fraction 0.5 the wave runs from 2 to 52, the track from 62 to 92, and the dot sits at 100.
void WavyProgressPainter::paint(tk::Canvas& c, tk::Size size) {
  const double w = size.width, y = size.height / 2, p = std::clamp(fraction, 0.0, 1.0);
  const double end = 2 + (w - 4) * p;
  tk::Paint wave = tk::Paint::stroke(active, 4);
  wave.cap = Qt::RoundCap;
  if (p > 0) {
    QPainterPath path(QPointF(2, y));
    // One point per pixel along a sine with a period of 12 and a height of 3. The phase is taken
    // from x - 2, so the curve leaves the path's first point at the middle line without a jump.
    for (double x = 3; x <= end; x += 1) path.lineTo(x, y + 3 * std::sin(2 * M_PI * (x - 2) / 12));
    c.drawPath(path, wave);
  }
  // The round caps reach 2 past both strokes, so the distance of 10 shows as a gap of 6. Without a
  // wave the track starts at the left edge instead.
  const double start = p > 0 ? end + 10 : 2;
  // Near the full fraction no room is left for a track before the dot, and it is dropped.
  if (start < w - 6) {
    tk::Paint line = tk::Paint::stroke(track, 4);
    line.cap = Qt::RoundCap;
    c.drawLine({start, y}, {w - 12, y}, line);
  }
  // At 1 the wave ends at w - 2 and would run over the dot.
  if (p < 1) c.drawCircle({w - 4, y}, 2, tk::Paint::fill(active));
}

bool WavyProgressPainter::shouldRepaint(const tk::CustomPainter& old) const {
  // The old painter may be of another class; the cast then gives null and the bar is repainted.
  const auto* o = dynamic_cast<const WavyProgressPainter*>(&old);
  return !o || o->fraction != fraction || !(o->active == active) || !(o->track == track);
}

namespace {

ViewPtr oneLine(const QString& text, const tk::TextStyle& style) {
  auto t = mk<tk::Text>(text, style);
  t->maxLines = 1;
  t->softWrap = false;
  t->overflow = tk::TextOverflow::ellipsis;
  return t;
}

// Groups, proxies and rules of the applied configuration; a placeholder until they are read.
class ConfigStats : public tk::StatefulView {
 public:
  explicit ConfigStats(AppTextStyle figure) : figure(figure) {}
  AppTextStyle figure;
  std::unique_ptr<tk::StateBase> createState() const override;
};

// Joins two sources: the counts arrive through the watch, which calls setState, and the providers
// through the Consumer inside build. Either one alone rebuilds the figures.
class ConfigStatsState : public tk::State<ConfigStats> {
 public:
  void didChangeDependencies() override {
    // This can run again when an inherited dependency changes; the first watch is kept, so the
    // counts are not read anew.
    if (watch_) return;
    // Without a container no watch is made, and the three figures stay placeholders.
    if (sc::Container* c = tk::ProviderScope::containerOf(context()))
      watch_ = std::make_unique<ConfigCountsWatch>(*c, [this] {
        // A result may arrive when the view is no longer in the tree, where setState has nothing
        // to rebuild.
        if (mounted()) setState();
      });
  }
  // The watch's callback captures `this`, so the watch goes with the view and not only when the
  // state object is destroyed.
  void dispose() override { watch_.reset(); }
  ViewPtr build(tk::BuildContext&) override {
    return mk<tk::Consumer>([this](tk::BuildContext& ctx, tk::WatchRef& ref) -> ViewPtr {
      const AppLocalizations& l = dashboardL10n(ctx);
      // Watched before the counts are checked, so the subscription exists while they are still
      // loading.
      const auto providers = ref.watch(providersProvider);
      std::optional<ProfileStats> stats;
      if (watch_ && watch_->counts()) stats = profileStatsOf(*watch_->counts(), providers);
      tk::TextStyle figure = DashboardText::figure(ctx, Styles::of(ctx, view().figure));
      figure.letterSpacing = 0;
      const tk::TextStyle label = DashboardText::label(ctx);
      // One figure above its name. A known value is tested first, so a count at hand is shown even
      // if the watch reports a failure; the dash needs a failure without counts, and the skeleton
      // covers the rest.
      auto item = [&](const QString& name, std::optional<int64_t> value) -> ViewPtr {
        ViewPtr v;
        if (value) v = oneLine(dashboardCount(*value), figure);
        else if (watch_ && watch_->failed()) v = oneLine(QStringLiteral("—"), figure);
        else v = mk<SkeletonText>(1.5 * figure.fontSize.value_or(17), figure);
        auto col = mk<tk::Column>(tk::Views{v, oneLine(name, label)});
        col->crossAxisAlignment = tk::CrossAxisAlignment::start;
        col->mainAxisSize = tk::MainAxisSize::min;
        return col;
      };
      auto row = mk<tk::Row>(tk::Views{item(l.proxyGroup(), stats ? std::optional<int64_t>(stats->groups) : std::nullopt),
                                       item(l.proxies(), stats ? std::optional<int64_t>(stats->proxies) : std::nullopt),
                                       item(l.rules(), stats ? std::optional<int64_t>(stats->rules) : std::nullopt)});
      row->mainAxisAlignment = tk::MainAxisAlignment::spaceBetween;
      row->spacing = 16;
      // The minimum width is the card's, so spaceBetween can spread the items, and the maximum is
      // open, so long numbers may make the row wider than the card. The fitted box then shrinks
      // it: a row of 300 in a width of 240 is drawn at 0.8. In an unbounded width the minimum is
      // 0, since infinity cannot be a minimum.
      return mk<tk::LayoutBuilder>([row](tk::BuildContext&, const tk::BoxConstraints& bc) -> ViewPtr {
        auto box = mk<tk::ConstrainedBox>(tk::BoxConstraints(std::isfinite(bc.maxWidth) ? bc.maxWidth : 0, tk::kInfinity, 0, tk::kInfinity), row);
        auto fit = mk<tk::FittedBox>(tk::BoxFit::scaleDown, box);
        fit->alignment = tk::Alignment::centerLeft();
        return fit;
      });
    });
  }

 private:
  std::unique_ptr<ConfigCountsWatch> watch_;
};

std::unique_ptr<tk::StateBase> ConfigStats::createState() const { return std::make_unique<ConfigStatsState>(); }

// Stacks the text line, `gap` and the bar. The caller picks the figure's role and the gap by
// density; the amounts stay in footnote size throughout.
ViewPtr usageMeter(tk::BuildContext& ctx, const ProfileUsage& u, AppTextStyle figureRole, double gap) {
  const AppLocalizations& l = dashboardL10n(ctx);
  const DashboardColors colors = DashboardColors::of(ctx);
  const auto& scheme = schemeOf(ctx);
  // Compares the exact fraction and not the rounded text: 0.896 reads "90%" but keeps the primary
  // colour.
  const tk::Color active = u.fraction >= 0.9 ? colors.warning : scheme.primary;
  tk::TextStyle figure = DashboardText::figure(ctx, Styles::of(ctx, figureRole));
  figure.letterSpacing = 0;
  tk::TextStyle amounts = tessel::TextStyleExtension::toTabular(Styles::of(ctx, AppTextStyle::footnote));
  amounts.color = scheme.onSurfaceVariant;
  auto amountText = mk<tk::Text>(dashboardTraffic(u.used) + QStringLiteral(" / ") + dashboardTraffic(u.total), amounts);
  amountText->maxLines = 1;
  amountText->softWrap = false;
  amountText->overflow = tk::TextOverflow::ellipsis;
  amountText->textAlign = tk::TextAlign::end;
  // Plain copies for the layout callback below, which runs after this function has returned and
  // measures the strings itself.
  const QString percent = profilePercentOf(u.fraction), suffix = QStringLiteral(" ") + l.usedShort(), amountLine = amountText->data;
  const tk::TextStyle suffixStyle = DashboardText::unit(ctx, Styles::of(ctx, AppTextStyle::footnote));
  // The suffix goes before the amounts are cut.
  auto text = mk<tk::LayoutBuilder>([=](tk::BuildContext& c, const tk::BoxConstraints& bc) -> ViewPtr {
    const double room = std::isfinite(bc.maxWidth) ? bc.maxWidth : tk::kInfinity;
    // With 40 for the percentage, 35 for the suffix, 12 for the gap and 90 for the amounts, the
    // suffix needs a width of 177. Below that it is left out, and the amounts are cut only under
    // 142.
    const bool withSuffix =
        measureLine(c, percent, figure) + measureLine(c, suffix, suffixStyle) + 12 + measureLine(c, amountLine, amounts) <= room;
    tk::Views parts{mk<tk::Text>(percent, figure)};
    if (withSuffix) parts.push_back(mk<tk::Text>(suffix, suffixStyle));
    parts.push_back(mk<tk::SizedBox>(12, -1));
    // Takes the rest of the row; with its end alignment the amounts sit at the far edge.
    parts.push_back(tk::Expanded(amountText));
    auto row = mk<tk::Row>(parts);
    row->crossAxisAlignment = tk::CrossAxisAlignment::baseline;
    row->spacing = 0;
    return row;
  });
  // The height of 12 holds the wave: 3 up and down plus half the stroke of 4 make 10.
  auto bar = mk<tk::SizedBox>(-1, 12, mk<tk::CustomPaint>(std::make_shared<WavyProgressPainter>(u.fraction, active, colors.inset)));
  auto col = mk<tk::Column>(tk::Views{text, mk<tk::SizedBox>(-1, gap), bar});
  col->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  col->mainAxisSize = tk::MainAxisSize::min;
  return col;
}

// Offers the update of one profile and shows a spinner in its place while that profile is
// updating, so a second run cannot be started from here.
class SyncButton : public tk::ConsumerView {
 public:
  explicit SyncButton(Profile profile) : profile(std::move(profile)) {}
  Profile profile;
  ViewPtr build(tk::BuildContext& ctx, tk::WatchRef& ref) const override {
    if (ref.watch(isUpdatingProvider(profile.updatingKey()))) {
      auto spinner = mk<tessel::ActivityIndicator>();
      spinner->size = 18;
      return mk<tk::SizedBox>(32, 32, mk<tk::Center>(spinner));
    }
    // The tap comes after build, so the handler keeps the container's address and a copy of the
    // profile, not `ref` or `this`.
    sc::Container* c = &ref.container();
    const Profile p = profile;
    return mk<DashboardIconButton>(DashboardGlyphs::circularArrow(), dashboardL10n(ctx).update(), tk::Fn<void()>([c, p] {
      // Started without waiting. syncProfile reports its own failures and takes the profile by
      // value, so the running task does not depend on this view.
      rt::spawn(syncProfile(*c, p), QStringLiteral("profile update"));
    }));
  }
};

}  // namespace

ViewPtr ProfilesCard::build(tk::BuildContext& ctx) const {
  return mk<tk::Consumer>([](tk::BuildContext& ctx, tk::WatchRef& ref) -> ViewPtr {
    const AppLocalizations& l = dashboardL10n(ctx);
    const DashboardDensity density = DashboardDensityScope::of(ctx);
    const bool mobile = density == DashboardDensity::mobile, compact = density == DashboardDensity::compact;
    const std::optional<Profile> profile = ref.watch(currentProfileProvider);
    // Reduced to a yes or no: going from 2 profiles to 3 does not rebuild the card, going from 1
    // to 2 does.
    const bool several = ref.watch(sc::select(profilesProvider, [](const QList<Profile>& ps) { return ps.size() > 1; }));
    const std::optional<ProfileUsage> usage = profileUsageOf(profile);
    const std::optional<QDateTime> expiry = profileExpiryOf(profile);
    const AppTextStyle nameRole = compact ? AppTextStyle::callout : AppTextStyle::headline;
    const AppTextStyle figureRole = mobile ? AppTextStyle::title3 : compact ? AppTextStyle::callout : AppTextStyle::headline;
    tk::BuildContext* pc = &ctx;
    // The details: the profiles without a profile, the custom profile's editor, else the sheet.
    const std::optional<ProfileType> type = profile ? std::optional<ProfileType>(profile->type) : std::nullopt;
    // The 0 is a filler: the id is read only in the custom branch, which needs a profile.
    const int64_t id = profile ? profile->id : 0;
    // Type and id are fixed when the card is built; a changed profile rebuilds the card and with
    // it this handler.
    auto open = tk::Fn<void()>([pc, type, id] {
      if (!type) showProfilesSheet(*pc);
      else if (*type == ProfileType::custom) showCustomProfileSheet(*pc, id);
      else showProfileDetailSheet(*pc);
    });
    auto switchProfile = tk::Fn<void()>([pc] { showProfilesSheet(*pc); });

    // Meta: days left (warning at 7 or fewer), else the source.
    ViewPtr meta;
    // The same words as in `meta`, kept as a string because the layout callback further down has
    // to measure them.
    QString metaText;
    tk::TextStyle label = DashboardText::label(ctx);
    if (expiry) {
      const int64_t days = profileDaysLeft(*expiry, QDateTime::currentDateTime());
      tk::TextStyle s = label;
      if (days <= 7) s.color = DashboardColors::of(ctx).warning;
      metaText = l.profileDaysLeft(days);
      auto tip = mk<tessel::Tooltip>(l.profileExpiresIn(expiry->toString(QStringLiteral("yyyy-MM-dd")), days),
                                     oneLine(metaText, s));
      meta = tip;
    } else if (profile) {
      metaText = profile->type == ProfileType::url ? l.remote() : profile->type == ProfileType::custom ? l.customProfile() : l.local();
      meta = oneLine(metaText, label);
    }

    auto header = mk<DashboardCardHeader>(DashboardGlyphs::document(), l.profile());
    tk::Views trail;
    // Only a profile of type url gets the sync button. On mobile any other type therefore leaves
    // the header without a trailing row.
    if (profile && profile->type == ProfileType::url) trail.push_back(mk<SyncButton>(*profile));
    if (!mobile) trail.push_back(mk<DashboardIconButton>(DashboardGlyphs::openChevron(), l.details(l.profile()), open));
    if (!trail.empty()) {
      auto row = mk<tk::Row>(trail);
      row->mainAxisSize = tk::MainAxisSize::min;
      // Beside the detail button the row moves 8 to the right; on mobile the sync button stands
      // alone before the header's chevron and keeps its place.
      header->trailing = {mobile ? ViewPtr(row) : tk::Transform::translate({8, 0}, row)};
    }
    header->chevron = mobile;

    tk::TextStyle nameStyle = Styles::of(ctx, nameRole, true);
    auto name = mk<tessel::EmojiText>(profile ? profile->realLabel() : l.addProfile());
    name->style = nameStyle;
    name->maxLines = 1;
    name->overflow = tk::TextOverflow::ellipsis;
    // The name gives way and is cut, so the switch button beside it keeps its full width.
    tk::Views nameItems{tk::Flexible(name)};
    if (profile && several) {
      // The button keeps the row at the name's own line height.
      const double lineHeight = nameStyle.fontSize.value_or(14) * nameStyle.height.value_or(1);
      nameItems.push_back(
          mk<tk::SizedBox>(-1, lineHeight, mk<DashboardIconButton>(DashboardGlyphs::swapArrows(), l.switchProfile(), switchProfile)));
    }
    auto nameRow = mk<tk::Row>(nameItems);
    ViewPtr nameLine = nameRow;
    // The compact card has no line for the last update, so the days left or the source move up
    // beside the name.
    if (compact && meta) {
      auto capped = mk<DashboardCappedRow>(nameRow, meta);
      capped->gap = 12;
      nameLine = capped;
    }
    tk::Views items{header, mk<tk::SizedBox>(-1, mobile ? 12 : 10), nameLine};
    if (profile && !compact) {
      QString age;
      // Without an update date both texts stay empty, and the line shows the meta text alone at
      // its end.
      if (profile->lastUpdateDate) age = widgets::lastUpdateTimeDesc(*profile->lastUpdateDate, QDateTime::currentDateTime(), l, false);
      const QString updated = age.isEmpty() ? QString() : l.profileUpdatedAt(age);
      // "Updated" goes first when the line is narrow: the bare age still says when.
      items.push_back(mk<tk::LayoutBuilder>([=](tk::BuildContext& c, const tk::BoxConstraints& bc) -> ViewPtr {
        const double room = std::isfinite(bc.maxWidth) ? bc.maxWidth : tk::kInfinity;
        // With 110 for the text, 12 for the spacing and 60 for the meta text, the long form needs
        // 182; the 12 has to match the row's spacing below.
        const bool fits = measureLine(c, updated, label) + 12 + measureLine(c, metaText, label) <= room;
        tk::Views metaItems{tk::Expanded(oneLine(fits ? updated : age, label))};
        if (meta) metaItems.push_back(meta);
        auto metaRow = mk<tk::Row>(metaItems);
        metaRow->spacing = 12;
        return metaRow;
      }));
    }
    if (profile) {
      // The spacer pushes the figures to the bottom of a column that fills the card; the mobile
      // column is only as tall as its content, so it gets a fixed gap.
      items.push_back(mobile ? ViewPtr(mk<tk::SizedBox>(-1, 14)) : ViewPtr(tk::Spacer()));
      // A subscription without a total has no usage either and shows the counts, like a local
      // profile.
      if (usage) items.push_back(usageMeter(ctx, *usage, figureRole, mobile ? 8 : 6));
      else items.push_back(mk<ConfigStats>(figureRole));
    }
    auto col = mk<tk::Column>(items);
    col->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    col->mainAxisSize = mobile ? tk::MainAxisSize::min : tk::MainAxisSize::max;
    auto card = mk<DashboardCard>(col);
    card->semanticLabel = l.profile();
    // On mobile there is no detail button, and without a profile the whole card invites adding
    // one. Otherwise the details open from the header's button only.
    if (mobile || !profile) card->onTap = open;
    return card;
  });
}

}  // namespace ks::views
