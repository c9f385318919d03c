/*
 * Turns the remote configuration's banners into a looping, self-advancing pager with a position
 * indicator below it. DashboardCarousel drops entries without a picture and hands the rest to
 * CarouselBanner, whose state owns the page controller and the timer. syncTimer alone decides
 * whether the timer runs, and is called again whenever one of its conditions may have changed: a
 * new list, a touch, the animation setting or the page's activity. The timer moves the controller,
 * the pager reports the new page, and the indicator is redrawn from that.
 */
#include "verdane/views/dashboard/widgets/carousel.h"

#include "platform/toolkit/scheduler/curves.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/gesture_detector.h"
#include "platform/toolkit/widgets/tween_animation_builder.h"
#include "platform/toolkit/widgets/clip.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/container.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/keyed_subtree.h"
#include "platform/toolkit/widgets/layout_builder.h"
#include "platform/toolkit/widgets/listener.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/network_image.h"
#include "platform/toolkit/widgets/page_view.h"
#include "platform/toolkit/widgets/repaint_boundary.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/surfaces/loading.h"
#include "tessel_ui/theme/scopes.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/providers/setup_params.h"
#include "verdane/widgets/app_context.h"
#include "verdane/widgets/dialogs.h"
#include "verdane/widgets/glyphs.h"
#include "verdane/widgets/small_shared.h"
#include "verdane/views/dashboard/widgets/blocks.h"

#include <cmath>

namespace ks::views {

using tk::mk;
using tk::ViewPtr;

namespace {

// Enough pages on either side that a looping pager never reaches an end in practice.
constexpr int kLoopSpan = 10000;

// Loads one banner picture, with a spinner while it loads and a glyph with a message when it
// fails. The outer box has the full banner size in all three cases, so the layout doesn't jump
// between them.
ViewPtr bannerImage(const QString& url, tk::Size size) {
  auto image = mk<tk::NetworkImage>(url);
  const tk::Size decode = carouselDecodeSize(size);
  image->decodeWidth = int(decode.width);
  image->decodeHeight = int(decode.height);
  image->height = size.height;
  // Shows the whole picture uncropped; a different aspect ratio leaves empty bands.
  image->fit = tk::BoxFit::contain;
  image->loadingBuilder = [](tk::BuildContext& c, const std::optional<tk::DownloadProgress>&) -> ViewPtr {
    auto spinner = mk<tessel::ActivityIndicator>();
    spinner->color = tessel::Theme::of(c)->colorScheme()->primary;
    return mk<tk::Center>(spinner);
  };
  image->errorBuilder = [](tk::BuildContext& c, const QString&) -> ViewPtr {
    const tessel::ColorScheme& s = *tessel::Theme::of(c)->colorScheme();
    auto glyph = mk<tessel::GlyphIcon>(widgets::AppGlyphs::brokenImage());
    glyph->size = 28;
    glyph->color = s.onSurfaceVariant;
    tk::TextStyle style = tessel::AppTextStyles::of(c, tessel::AppTextStyle::footnote);
    style.color = s.onSurfaceVariant;
    auto column = mk<tk::Column>(tk::Views{glyph, mk<tk::SizedBox>(-1, 6),
                                           mk<tk::Text>(widgets::AppContextExtension::appLocalizations(c).loadingFailed(), style)});
    column->mainAxisSize = tk::MainAxisSize::min;
    return mk<tk::Center>(column);
  };
  return mk<tk::SizedBox>(size.width, size.height, mk<tk::Center>(image));
}

class CarouselBannerState : public tk::State<CarouselBanner> {
 public:
  void initState() override {
    const int count = int(view().items.size());
    // Starts in the middle of the page range so that the user can swipe both ways. The start is a
    // multiple of the count and so shows the first banner: with 3 banners, page 30000 of 60000,
    // and 30000 % 3 = 0.
    controller_ = std::make_unique<tk::PageController>(count > 1 ? count * kLoopSpan : 0);
  }
  void dispose() override {
    *alive_ = false;
    // Dropping the timer ends the automatic advance, whose callback uses this object.
    timer_.reset();
  }
  // The animation setting and the page activity are read through the context, so a change in
  // either arrives here.
  void didChangeDependencies() override { syncTimer(); }
  void didUpdateView(const tk::View&) override { syncTimer(); }

  ViewPtr build(tk::BuildContext& ctx) override {
    syncTimer();
    const bool mobile = DashboardDensityScope::of(ctx) == DashboardDensity::mobile;
    const double screenHeight = tk::MediaQuery::sizeOf(ctx).height;
    return mk<tk::RepaintBoundary>(mk<tk::LayoutBuilder>(
        [this, mobile, screenHeight](tk::BuildContext& c, const tk::BoxConstraints& box) -> ViewPtr {
          const double width = box.maxWidth;
          const int count = int(view().items.size());
          // The height is derived from the width, so an unbounded or zero width can't be laid out;
          // an empty list would also make the page modulo divide by zero.
          if (count == 0 || !std::isfinite(width) || width <= 0) return tk::SizedBox::shrink();
          const double height = carouselHeight(width, screenHeight, mobile);
          const double radius = dashboardCardRadius(mobile ? DashboardDensity::mobile : DashboardDensity::standard);
          const bool several = count > 1;
          // The page builder keeps its own copy, so the list it indexes is the one the page count
          // was computed from.
          const QList<Carousel> items = view().items;
          auto pager = mk<tk::PageView>(
              several ? count * 2 * kLoopSpan : 1,
              [items, width, height, radius, this](tk::BuildContext&, int page) -> ViewPtr {
                return banner(items[page % items.size()], width, height, radius);
              },
              controller_.get());
          // Maps the running page back to a banner: with 3 banners, page 30004 gives index 1.
          pager->onPageChanged = [this, count](int page) { setState([&] { index_ = page % count; }); };
          auto touch = mk<tk::Listener>(mk<tk::SizedBox>(width, height, pager));
          touch->onPointerDown = [this](const tk::PointerEvent&) { touching_ = true; syncTimer(); };
          touch->onPointerUp = [this](const tk::PointerEvent&) { touching_ = false; syncTimer(); };
          // A gesture taken over or aborted ends in a cancel and not an up; without this the flag
          // would stay set and the banners would stop advancing.
          touch->onPointerCancel = [this](const tk::PointerEvent&) { touching_ = false; syncTimer(); };
          auto card = mk<DashboardCard>(touch);
          card->padding = tk::EdgeInsets::all(0);
          // With no padding the pictures reach the card's edge, so they must be cut to its rounded
          // corners.
          card->clip = true;
          card->semanticLabel = widgets::AppContextExtension::appLocalizations(c).noticeCenter();
          tk::Views column{card};
          if (several) {
            column.push_back(mk<tk::SizedBox>(-1, 8));
            column.push_back(indicator(c, count));
          }
          auto col = mk<tk::Column>(column);
          col->mainAxisSize = tk::MainAxisSize::min;
          return col;
        }));
  }

 private:
  ViewPtr banner(const Carousel& item, double width, double height, double radius) {
    // Keyed by the picture, so that an unchanged picture keeps its element.
    ViewPtr picture = mk<tk::KeyedSubtree>(tk::valueKey(item.image), bannerImage(item.image, {width, height}));
    // A banner without an address is a plain picture with no tap target.
    if (item.address.isEmpty()) return picture;
    const QString address = item.address;
    return widgets::tvInkTarget(radius, picture, [this, address] { openLink(address); }, {}, address);
  }

  ViewPtr indicator(tk::BuildContext& ctx, int count) {
    const tessel::ColorScheme& scheme = *tessel::Theme::of(ctx)->colorScheme();
    // The index may come from a longer list: at index 5, a list cut to 3 banners gives 2 here. The
    // count must be at least 1, or the clamp's bounds would be reversed.
    const int index = std::clamp(index_, 0, count - 1);
    // More than seven banners show as text instead of dots, for example "3 / 12" for index 2.
    if (count > 7) {
      tk::TextStyle style = tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::caption2);
      style.color = scheme.onSurfaceVariant;
      return mk<tk::Text>(QString::number(index + 1) + QStringLiteral(" / ") + QString::number(count), style);
    }
    const bool still = tk::MediaQuery::disableAnimationsOf(ctx);
    tk::Views dots;
    for (int i = 0; i < count; ++i) {
      if (i) dots.push_back(mk<tk::SizedBox>(5, -1));
      const tk::Color on = scheme.primary, off = scheme.outline;
      auto dot = mk<tk::TweenAnimationBuilder<double>>(
          i == index ? 1.0 : 0.0, tk::ms(still ? 0 : 180), [on, off](tk::BuildContext&, const double& t, const ViewPtr&) -> ViewPtr {
            auto box = mk<tk::Container>();
            // The current dot is a pill 14 wide and the others are 6; halfway through the change
            // both are 10, so the row keeps its total width.
            box->width = 6 + 8 * t;
            box->height = 6;
            tk::BoxDecoration d;
            d.color = tk::Color::lerp(off, on, t);
            d.borderRadius = tk::BorderRadius::circular(3);
            box->decoration = d;
            return box;
          });
      dots.push_back(dot);
    }
    auto row = mk<tk::Row>(dots);
    row->mainAxisSize = tk::MainAxisSize::min;
    return row;
  }

  void syncTimer() {
    // Must come first, as the conditions below read the view and the context.
    if (!mounted()) return;
    const bool run = view().items.size() > 1 && !touching_ && !tk::MediaQuery::disableAnimationsOf(context()) &&
                     tessel::PageActivityScope::isActiveOf(context());
    // Already in the wanted state, so a running timer is left alone. This runs on every build, and
    // restarting there would push the next advance back each time.
    if (run == timer_.has_value()) return;
    if (!run) {
      timer_.reset();
      return;
    }
    // Built anew after a pause, so releasing a touch gives the banner a full interval before it
    // moves on.
    timer_ = rt::Timer::periodic(4000, [this] { advance(); });
  }

  void advance() {
    // Without an attached pager there is no position to read or animate.
    if (!mounted() || !controller_ || !controller_->hasClients()) return;
    // The position is fractional during a scroll, so it is rounded to the nearest page first:
    // 30000.4 leads to 30001, 30000.6 to 30002.
    const int next = int(std::lround(controller_->page())) + 1;
    auto moved = controller_->animateToPage(next, tk::ms(800), tk::curves::cubic(0.4, 0.0, 0.2, 1.0));
    // Nothing waits for the animation; the index follows from the pager's page reports.
    moved.onSettled([] {});
  }

  // The coroutine takes the address by value, so its own copy outlives the tap handler's string.
  void openLink(const QString& address) { rt::spawn(openLinkOf(address), QStringLiteral("open a banner link")); }

  // Opens at once (another scheme than http or https asks first); one that nothing can open says
  // so while the carousel is shown.
  QCoro::Task<> openLinkOf(QString address) {
    sc::Container* c = tk::ProviderScope::containerOf(context());
    widgets::Dialogs* dialogs = c ? widgets::dialogsOf(*c) : nullptr;
    if (!dialogs) co_return;
    // Fetched before the wait, because the context may be gone once the link has been handled.
    const QString unable = widgets::AppContextExtension::appLocalizations(context()).unableToOpenLink();
    // A local copy, since this state may be destroyed during the wait; after it, only locals are
    // used.
    std::shared_ptr<bool> alive = alive_;
    auto open = dialogs->openContentLink(std::move(address));
    const widgets::LinkOutcome outcome = co_await std::move(open);
    if (!*alive) co_return;
    if (outcome == widgets::LinkOutcome::ignored || outcome == widgets::LinkOutcome::failed)
      dialogs->showBanner(unable, BannerLevel::error);
  }

  // Owned here; the pager only gets a plain pointer to it.
  std::unique_ptr<tk::PageController> controller_;
  // Holds a value exactly while the automatic advance is on.
  std::optional<rt::Timer> timer_;
  int index_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  bool touching_ = false;
};

}  // namespace

// A configuration that hasn't arrived and one without usable pictures look the same: the carousel
// takes no space.
ViewPtr DashboardCarousel::build(tk::BuildContext&, tk::WatchRef& ref) const {
  const std::optional<RemoteConfig> config = ref.watch(remoteConfigProvider);
  QList<Carousel> banners;
  if (config)
    for (const Carousel& c : config->carousel)
      if (!c.image.isEmpty()) banners << c;
  if (banners.isEmpty()) return tk::SizedBox::shrink();
  return mk<CarouselBanner>(banners);
}

std::unique_ptr<tk::StateBase> CarouselBanner::createState() const { return std::make_unique<CarouselBannerState>(); }

// The smaller of a share of the width and a share of the screen height, then kept within fixed
// limits. Mobile, 360 wide on an 800 high screen: min(112.5, 176) = 112.5. Otherwise, 1000 wide on
// the same screen: min(222.2, 192) = 192, cut to 168. On a very low screen the lower limit of 72
// wins over the height share.
double carouselHeight(double width, double screenHeight, bool mobile) {
  const double h = mobile ? std::min(width / 3.2, screenHeight * 0.22) : std::min(width / 4.5, screenHeight * 0.24);
  return std::clamp(h, 72.0, mobile ? 120.0 : 168.0);
}

// Rounds each side up to a multiple of 64, so small changes in layout width ask for the same
// decoded size: 360 x 112.5 gives 384 x 128, and so does 340 x 106.25. Rounding up keeps the
// decode size from falling below the banner's.
tk::Size carouselDecodeSize(tk::Size banner) {
  return {std::ceil(banner.width / 64.0) * 64.0, std::ceil(banner.height / 64.0) * 64.0};
}

}  // namespace ks::views
