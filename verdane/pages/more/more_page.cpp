/*
 * Loads the operator's link groups and draws them as a page of tiles that open on a tap. A load
 * reads the remote configuration, fetches the groups its `more` value names and stores them; build
 * then shows one of four bodies: loading, error, empty or the grid. The grid's layout runs from
 * the available width to a column count and from there to the tile width. Loads and link openings
 * are coroutines, so they keep a copy of the shared `alive_` flag and test it after waiting,
 * before they touch the page.
 */
#include "verdane/pages/more/more_page.h"
#include "verdane/widgets/glyphs.h"

#include "platform/base/logger.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/clip.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/layout_builder.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/network_image.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/scroll_physics.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/widgets/wrap.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/surfaces/loading.h"
#include "tessel_ui/surfaces/press_region.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/widgets/app_context.h"
#include "verdane/pages/common/support_views.h"
#include "verdane/providers/setup_params.h"
#include "verdane/providers/support_panel.h"
#include "verdane/ui/scaffold.h"
#include "verdane/widgets/dialogs.h"

#include <cmath>

namespace ks::pages {

using tk::mk;
using tk::ViewPtr;

namespace {

constexpr rt::Millis kRefreshGuardMs = 1000;
constexpr double kTile = 58;

ViewPtr linkGlyph(tk::Color color) {
  auto icon = mk<tessel::GlyphIcon>(SupportGlyphs::link());
  icon->size = 28;
  icon->color = color;
  return mk<tk::Center>(icon);
}

// The tile's picture: the icon at its address, a spinner while it loads and the link glyph when
// it cannot; without an address a gradient in the primary tones.
ViewPtr tilePicture(tk::BuildContext& ctx, const MoreLink& link) {
  const auto& scheme = *tessel::Theme::of(ctx)->colorScheme();
  tk::BoxDecoration d;
  d.borderRadius = tk::BorderRadius::circular(16);
  d.boxShadow = {tk::BoxShadow{scheme.shadow.withOpacity(0.12), {0, 3}, 10, 0}};
  ViewPtr inside;
  // Only an empty address takes the gradient: one made of blanks goes on to the network image and
  // its error builder.
  if (link.icon.isEmpty()) {
    d.gradient = tk::Gradient::linear({0, 0}, {kTile, kTile}, {scheme.primaryContainer, scheme.secondaryContainer});
    inside = linkGlyph(scheme.primary);
  } else {
    d.color = scheme.surfaceContainerHigh;
    auto image = mk<tk::NetworkImage>(link.icon);
    image->width = kTile;
    image->height = kTile;
    // 116 is twice the 58 of `kTile`, but written out: a change to the tile size does not reach
    // it.
    image->decodeHeight = 116;
    image->fit = tk::BoxFit::cover;
    image->fadeInDuration = std::chrono::milliseconds(180);
    image->fadeOutDuration = std::chrono::milliseconds(80);
    // Both colours are copied into the builders, which run after this function has returned, when
    // the local `scheme` reference can no longer be used.
    const tk::Color tint = scheme.primaryContainer.withOpacity(0.6), glyph = scheme.primary;
    image->loadingBuilder = [tint](tk::BuildContext&, const std::optional<tk::DownloadProgress>&) -> ViewPtr {
      auto spinner = mk<tessel::ActivityIndicator>();
      spinner->size = 18;
      tk::BoxDecoration bg;
      bg.color = tint;
      return mk<tk::DecoratedBox>(bg, mk<tk::Center>(mk<tk::SizedBox>(18, 18, spinner)));
    };
    image->errorBuilder = [tint, glyph](tk::BuildContext&, const QString&) -> ViewPtr {
      tk::BoxDecoration bg;
      bg.color = tint;
      return mk<tk::DecoratedBox>(bg, linkGlyph(glyph));
    };
    inside = image;
  }
  // A decoration rounds only its own painting, so the clip repeats its radius of 16; otherwise a
  // square picture would cover the rounded corners.
  return mk<tk::SizedBox>(kTile, kTile,
                          mk<tk::DecoratedBox>(d, tk::ClipRRect(tk::BorderRadius::circular(16), inside)));
}

// Holds one load result at a time. body() reads the fields in a fixed order, so an old `config_`
// can stay in place behind `loading_` or `error_` without being drawn.
class MorePageState : public tk::State<MorePage> {
 public:
  void initState() override {
    // The first load is not a manual refresh: the first press is always taken.
    auto first = load();
    rt::spawn(std::move(first), QStringLiteral("links load"));
  }
  // Running loads and link openings hold their own reference to this flag, so they can still read
  // it after the state is gone.
  void dispose() override { *alive_ = false; }

  ViewPtr build(tk::BuildContext& ctx) override {
    const AppLocalizations& texts = textsOf(ctx);
    auto page = mk<ui::Scaffold>(body(ctx));
    page->title = texts.more();
    tessel::IconButtonData refresh;
    refresh.glyph = widgets::AppGlyphs::refresh();
    refresh.tooltip = texts.refresh();
    refresh.onPressed = [this] { refreshWithDebounce(); };
    page->actions = {refresh};
    return page;
  }

 private:
  // The flag is tested first: once it is false, && stops and mounted() is not asked of a disposed
  // state.
  bool alive(const std::shared_ptr<bool>& guard) const { return *guard && mounted(); }

  // Serves both the title bar's button and the error view's retry, so the two share one debounce.
  // A refused press leaves the page as it is, shows a banner and logs the milliseconds since the
  // last refresh.
  void refreshWithDebounce() {
    if (!guard_.accept()) {
      const rt::Millis since = guard_.sinceLast().value_or(0);
      showPageBanner(context(), textsOf(context()).refreshTooFrequent(), BannerLevel::info);
      commonPrint().log(QString::fromUtf8("刷新操作被防抖限制，距离上次刷新仅 ") + QString::number(since) + QStringLiteral("ms"));
      return;
    }
    auto task = load();
    rt::spawn(std::move(task), QStringLiteral("links refresh"));
  }

  // Clears the old error, finds the address and fetches, then ends with the groups stored, the
  // empty view or an error text. `config_` is dropped only when nothing is configured; after a
  // failure the old groups stay in memory while body() shows the error.
  QCoro::Task<> load() {
    std::shared_ptr<bool> guard = alive_;
    setState([&] {
      loading_ = true;
      error_.reset();
    });
    sc::Container* container = tk::ProviderScope::containerOf(context());
    // The configuration held now, not a value derived earlier.
    const RemoteConfigSource* source = container ? container->read(remoteConfigSourceProvider) : nullptr;
    // A missing container, source or configuration ends as an empty `more`, hence as the empty
    // view and not as an error.
    const std::optional<RemoteConfig> remote = source ? source->current() : std::nullopt;
    // Only a missing or empty value is nothing; blanks are fetched like any other value.
    const QString more = remote ? remote->more : QString();
    if (more.isEmpty()) {
      // Nothing configured is not a failure: the empty view, and no request.
      setState([&] {
        loading_ = false;
        config_.reset();
      });
      co_return;
    }
    SupportPanel* panel = container ? container->read(supportPanelProvider) : nullptr;
    std::optional<MoreLinkConfig> fetched;
    // `cause` is only for the log. It starts as the reason for a null panel, becomes the
    // exception's text if the fetch throws, and is "unreadable source" when the fetch returns
    // normally but without a value.
    QString cause = QStringLiteral("no reader");
    if (panel) {
      try {
        auto task = panel->fetchMoreLinkConfig(more);
        fetched = co_await std::move(task);
        cause = QStringLiteral("unreadable source");
      } catch (...) {
        cause = failureText(std::current_exception());
      }
    }
    if (!alive(guard)) co_return;
    if (fetched) {
      setState([&] {
        config_ = std::move(fetched);
        loading_ = false;
      });
      co_return;
    }
    commonPrint().log(QString::fromUtf8("加载更多链接配置异常: ") + cause, LogLevel::warning);
    setState([&] {
      loading_ = false;
      error_ = textsOf(context()).cannotGetConfigError();
    });
  }

  void openLink(const MoreLink& link) {
    const QString address = link.link.trimmed();
    sc::Container* container = tk::ProviderScope::containerOf(context());
    widgets::Dialogs* dialogs = container ? widgets::dialogsOf(*container) : nullptr;
    const AppLocalizations& texts = textsOf(context());
    // An address that does not parse is only logged.
    const QUrl parsed(address, QUrl::StrictMode);
    if (address.isEmpty() || !parsed.isValid()) {
      commonPrint().log(texts.unableToOpenLink() + QStringLiteral(": ") +
                            (address.isEmpty() ? QStringLiteral("empty address") : parsed.errorString()),
                        LogLevel::warning);
      return;
    }
    if (!dialogs) return;
    rt::spawn(openParsed(dialogs, address), QStringLiteral("open a more link"));
  }

  // Opened at once (another scheme than http or https asks first); one that nothing takes says so.
  QCoro::Task<> openParsed(widgets::Dialogs* dialogs, QString address) {
    std::shared_ptr<bool> guard = alive_;
    auto open = dialogs->openContentLink(std::move(address));
    const widgets::LinkOutcome outcome = co_await std::move(open);
    // The wait can last as long as a question to the user stays open, so the page may have been
    // left before the outcome arrives.
    if (!alive(guard)) co_return;
    if (outcome == widgets::LinkOutcome::ignored || outcome == widgets::LinkOutcome::failed)
      showPageBanner(context(), textsOf(context()).unableToOpenLink(), BannerLevel::error);
  }

  ViewPtr body(tk::BuildContext& ctx) {
    const AppLocalizations& texts = textsOf(ctx);
    if (loading_) return mk<PageLoadingView>(texts.loading());
    if (error_) return mk<PageErrorView>(*error_, tk::Fn<void()>([this] { refreshWithDebounce(); }), SupportGlyphs::networkOff());
    // Empty only when the source names no group: groups whose links all wait for a connection
    // leave the list blank, not "No content".
    if (!config_ || config_->groups.isEmpty())
      return mk<PageEmptyView>(SupportGlyphs::list(), texts.noContent(), texts.pleaseCheckConfiguration());
    const QList<MoreLinkGroup> groups = shownMoreLinkGroups(*config_);
    const double top = tessel::BuildContextExtension::contentTopPadding(ctx);
    const double bottom = tessel::BuildContextExtension::bottomInset(ctx) + 24;
    // The builder runs at layout time, after body() has returned, so it owns copies of the groups
    // and paddings. Both sides come off before the width reaches group(): a page 1000 wide has
    // sides of 20, which leaves 960 and 7 columns.
    return mk<tk::LayoutBuilder>(tk::LayoutBuilder::BuilderFn(
        [this, groups, top, bottom](tk::BuildContext& c, const tk::BoxConstraints& box) -> ViewPtr {
          // An unbounded width counts as 800, which is not above 800 and so takes sides of 16: 768
          // is left for the groups, in 5 columns.
          const double width = std::isfinite(box.maxWidth) ? box.maxWidth : 800;
          const double side = width > 800 ? 20 : 16;
          tk::Views sections;
          for (const MoreLinkGroup& g : groups) sections.push_back(group(c, g, width - 2 * side));
          auto column = mk<tk::Column>(sections);
          column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
          column->mainAxisSize = tk::MainAxisSize::min;
          // Keeps the content nearly as tall as the viewport: a height of 636 gives at least 600.
          // Heights under 36 would give a negative constraint, so the result stops at 0, the value
          // also used for an unbounded height.
          const double minHeight = std::isfinite(box.maxHeight) ? std::max(0.0, box.maxHeight - 36) : 0;
          auto view = tk::ListView::children(
              {mk<tk::Padding>(tk::EdgeInsets{side, top, side, bottom},
                               mk<tk::ConstrainedBox>(tk::BoxConstraints{0, tk::kInfinity, minHeight, tk::kInfinity},
                                                      mk<tk::Align>(tk::Alignment::topLeft(), column)))});
          view->physics = tk::alwaysScrollablePhysics();
          return view;
        }));
  }

  ViewPtr group(tk::BuildContext& ctx, const MoreLinkGroup& g, double width) {
    const auto& scheme = *tessel::Theme::of(ctx)->colorScheme();
    tk::TextStyle nameStyle = tessel::AppTextStyles::customOf(ctx, 15, 20, 700);
    nameStyle.color = scheme.onSurface;
    nameStyle.letterSpacing = 0.1;
    tk::TextStyle countStyle = tessel::AppTextStyles::customOf(ctx, 13, 18, 500);
    countStyle.color = scheme.primary.withOpacity(0.7);
    tk::SemanticsConfiguration heading;
    heading.isHeader = true;
    heading.label = g.name;
    auto header = mk<tk::Row>(tk::Views{mk<tk::Semantics>(heading, mk<tk::Text>(g.name, nameStyle)), mk<tk::SizedBox>(6, -1),
                                        mk<tk::Text>(QString::number(g.list.size()), countStyle)});
    header->crossAxisAlignment = tk::CrossAxisAlignment::baseline;
    const int columns = moreLinkColumns(width);
    // The gaps, one fewer than the columns, are taken off first, so a full row fills the width
    // exactly. At 360 there are 3 columns: (360 - 16) / 3 is about 114.67, and three tiles plus
    // two gaps of 8 make 360 again.
    const double tileWidth = (width - (columns - 1) * 8) / columns;
    tk::Views tiles;
    for (const MoreLink& link : g.list) tiles.push_back(mk<tk::SizedBox>(tileWidth, -1, tile(ctx, link)));
    auto grid = mk<tk::Wrap>(tiles);
    grid->spacing = 8;
    grid->runSpacing = 4;
    auto column = mk<tk::Column>(tk::Views{header, mk<tk::SizedBox>(-1, 14), grid, mk<tk::SizedBox>(-1, 28)});
    column->crossAxisAlignment = tk::CrossAxisAlignment::start;
    column->mainAxisSize = tk::MainAxisSize::min;
    return column;
  }

  ViewPtr tile(tk::BuildContext& ctx, const MoreLink& link) {
    const auto& scheme = *tessel::Theme::of(ctx)->colorScheme();
    tk::TextStyle style = tessel::AppTextStyles::customOf(ctx, 11.5, 15, 500);
    style.color = scheme.onSurface;
    auto caption = mk<tk::Text>(link.text, style);
    caption->maxLines = 2;
    caption->overflow = tk::TextOverflow::ellipsis;
    caption->textAlign = tk::TextAlign::center;
    auto column = mk<tk::Column>(tk::Views{tilePicture(ctx, link), mk<tk::SizedBox>(-1, 7), caption});
    column->mainAxisSize = tk::MainAxisSize::min;
    // The tile is the square and its caption alone: the grid's 8 and 4 are the gaps between tiles.
    auto press = mk<tessel::PressRegion>(column);
    press->shape = std::make_shared<tk::RoundedRectangleBorder>(tk::BorderSide::none(), tk::BorderRadius::circular(12));
    // The tap comes after this build, so the handler owns a copy of the link rather than the
    // reference it was drawn from.
    MoreLink copy = link;
    press->onTap = [this, copy] { openLink(copy); };
    tk::SemanticsConfiguration sem;
    sem.isLink = true;
    sem.label = link.text;
    return mk<tk::Semantics>(sem, press);
  }

  std::optional<MoreLinkConfig> config_;
  // Starts true so that a build before the first answer shows the loading view, not the empty one.
  bool loading_ = true;
  std::optional<QString> error_;
  ActionDebounce guard_{kRefreshGuardMs};
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

// `width` is that of a group, with the page's sides already taken off. The bounds are exclusive:
// exactly 600 gives 4 columns and 601 gives 5.
int moreLinkColumns(double width) {
  if (width > 1200) return 8;
  if (width > 900) return 7;
  if (width > 600) return 5;
  if (width > 380) return 4;
  return 3;
}

// Builds new groups and leaves `config` untouched; only the name and the marked links are carried
// over, in their order. A group of three links with two marked keeps those two, and one with none
// marked is dropped, so the result may be empty while `config.groups` is not.
QList<MoreLinkGroup> shownMoreLinkGroups(const MoreLinkConfig& config) {
  QList<MoreLinkGroup> out;
  for (const MoreLinkGroup& g : config.groups) {
    MoreLinkGroup shown;
    shown.name = g.name;
    for (const MoreLink& l : g.list)
      if (l.needConnected) shown.list.push_back(l);
    if (!shown.list.isEmpty()) out.push_back(std::move(shown));
  }
  return out;
}

std::unique_ptr<tk::StateBase> MorePage::createState() const { return std::make_unique<MorePageState>(); }

}  // namespace ks::pages
