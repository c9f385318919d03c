/*
 * Turns the watched profile state into a page whose body switches between an empty status and a
 * card grid, and starts the actions picked from the add menu. ProfilesView copies the list, the
 * current id and the spacing into the grid, so a provider change reaches it through a rebuild. The
 * grid's state measures itself inside a LayoutBuilder and creates its scroll controller during the
 * first layout. Column count, row height and paddings come from the same helpers in the layout and
 * in the reveal arithmetic, so the two have to change together. Menu taps and the post-frame jump
 * test an element life token before they touch the context.
 */
#include "verdane/views/profiles/profiles_view.h"
#include "platform/base/logger.h"
#include "platform/runtime/runtime.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/layout_builder.h"
#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/widgets/page_storage.h"
#include "platform/toolkit/widgets/scroll_position.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/sliver_grid.h"
#include "platform/toolkit/widgets/sliver_padding.h"
#include "tessel_ui/controls/sheet_scroll.h"
#include "tessel_ui/controls/tonal_button.h"
#include "tessel_ui/overlays/input.h"
#include "tessel_ui/overlays/null_status.h"
#include "tessel_ui/overlays/popup_anchor.h"
#include "tessel_ui/overlays/popup_menu.h"
#include "tessel_ui/shell/page_push.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/scopes.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/widgets/app_context.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/providers/action_profiles.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/setup_inputs.h"
#include "verdane/providers/state_global.h"
#include "verdane/ui/scaffold.h"
#include "verdane/views/profiles/custom/custom_profile_view.h"
#include "verdane/views/profiles/profile_glyphs.h"
#include "verdane/views/profiles/profile_item.h"
#include "verdane/views/profiles/profile_names.h"
#include "verdane/widgets/card_grid.h"
#include "verdane/widgets/dialogs.h"
#include "verdane/widgets/glyphs.h"

#include <algorithm>
#include <cmath>

namespace ks::views {

using tk::mk;
using tk::ViewPtr;

// Holds the container by reference across both awaits, so the container must outlive the
// coroutine. Without a dialogs object, or with a blank answer, it ends and adds nothing.
QCoro::Task<void> addProfileFromLinkAsked(sc::Container& container) {
  widgets::Dialogs* dialogs = widgets::dialogsOf(container);
  if (!dialogs) co_return;
  auto asking = dialogs->showUrlInput(currentAppLocalizations().importFromLink());
  const std::optional<QString> text = co_await std::move(asking);
  if (!text || text->trimmed().isEmpty()) co_return;
  // `text` is const and trimmed() returns a copy, so the spaces tested for above are still there
  // and have to be cut again.
  auto adding = container.notifier(profilesActionProvider)->addProfileFromLink(text->trimmed());
  co_await std::move(adding);
}

// The profile exists before its editor opens, because the page is given an id and not a draft. The
// result of the push is dropped, so nothing here waits for the page to close.
void addCustomProfileAndOpen(tk::BuildContext& ctx, sc::Container& container) {
  const int64_t id = container.notifier(profilesActionProvider)->addCustomProfile(currentAppLocalizations().unnamed());
  // As new: left untouched, the page deletes the profile again.
  (void)tessel::BaseNavigator::push(ctx, mk<CustomProfileView>(id, true));
}

// The item callbacks can run long after this build, when the element may be gone. They therefore
// carry a weak life token beside the raw context pointer, which by itself can't tell whether it
// still points to anything.
ViewPtr AddProfileMenu::build(tk::BuildContext& ctx) const {
  const std::weak_ptr<const bool> life = ctx.element().lifeToken();
  tk::BuildContext* at = &ctx;
  auto menu = [life, at](tk::BuildContext&) -> ViewPtr {
    const AppLocalizations& l = currentAppLocalizations();
    // The order of the tests matters: `at` is dereferenced only once the token has shown that the
    // element lives. A null result turns the tap into a no-op.
    auto containerOf = [life, at]() -> sc::Container* {
      return !life.expired() && at->mounted() ? tk::ProviderScope::containerOf(*at) : nullptr;
    };
    auto file = std::make_shared<tessel::PopupMenuItem>();
    file->label = l.file();
    file->icon = profileGlyphs::file();
    file->onTap = [containerOf] {
      if (sc::Container* c = containerOf())
        rt::spawn(c->notifier(profilesActionProvider)->addProfileFormFile(), QStringLiteral("add profile file"));
    };
    auto link = std::make_shared<tessel::PopupMenuItem>();
    link->label = l.link();
    link->icon = profileGlyphs::link();
    link->onTap = [containerOf] {
      if (sc::Container* c = containerOf()) rt::spawn(addProfileFromLinkAsked(*c), QStringLiteral("add profile link"));
    };
    auto custom = std::make_shared<tessel::PopupMenuItem>();
    custom->label = l.customProfile();
    custom->icon = profileGlyphs::custom();
    custom->section = tessel::PopupMenuSection{};
    // Needs the context as well as the container, to push a page. A non-null container has just
    // shown that `at` is alive and mounted.
    custom->onTap = [containerOf, at] {
      if (sc::Container* c = containerOf()) addCustomProfileAndOpen(*at, *c);
    };
    return mk<tessel::PopupMenu>(std::vector<tessel::PopupMenuItemPtr>{file, link, custom});
  };
  return mk<tessel::PopupAnchor>(anchor, menu, tessel::PopupPlacement::overAnchorEnd);
}

// The grid stands in from the sides by the lists' start inset (16 up to 402 wide, then 20).
static double profilesGridInset(tk::BuildContext& ctx) { return tessel::listInsetsOf(ctx).item; }

// Both side insets come off first, since the grid's padding takes them from the cards. At width
// 840 with an inset of 20 the cards share 800, and at scale 1 the minimum passed on is 300.
int profilesColumnsFor(tk::BuildContext& ctx, double width, double spacing) {
  const double inset = profilesGridInset(ctx);
  return widgets::getProfilesColumns(width - 2 * inset, tessel::ContextMetrics::adaptiveScaleOf(ctx) * 300, spacing);
}

// Example: card 7 in 2 columns is in row 3; with rows of 100, spacing 10, paddings 50 and 16 and a
// viewport of 400, rowTop is 330 and minOffset 96. From offset 0 the row is cut off, so the result
// is (330 + 96) / 2 = 213, or 150 if maxExtent is 150. From offset 200 the result is none.
std::optional<double> profilesRevealOffset(std::optional<int> index, int columns, double rowHeight, double spacing,
                                           double padTop, double padBottom, double maxExtent, double offset, double viewport) {
  if (!index || *index < 0 || columns < 1) return std::nullopt;
  // The division is done in int, before the cast, so that it drops the column: 7 / 2 gives row 3,
  // not 3.5.
  const double rowTop = double(*index / columns) * (rowHeight + spacing);
  const double minOffset = padTop + padBottom + rowTop + rowHeight - viewport;
  // A row too tall for the space between the paddings has minOffset above rowTop. No offset passes
  // this test then, and the midpoint is returned even if the list already stands there.
  if (minOffset <= offset && offset <= rowTop) return std::nullopt;
  // The inner max keeps the upper bound from falling below 0, which std::clamp doesn't allow.
  // Content shorter than the viewport gives such a negative maxExtent in build.
  return std::clamp((rowTop + minOffset) / 2, 0.0, std::max(0.0, maxExtent));
}

namespace {

// Reveals in two steps. If the reveal is due before the first layout, the controller starts at an
// estimated offset; after the frame the real scroll metrics are checked, and the list jumps only
// if the row is still out of view.
class ProfilesGridState : public tk::State<ProfilesGrid> {
 public:
  // An inactive page returns before `revealed_` is set, so a later call can still reveal. Once
  // set, the flag stays, and a later change of the current profile doesn't scroll the grid.
  void didChangeDependencies() override {
    if (revealed_ || !view().reveal || !tessel::PageActivityScope::isActiveOf(context())) return;
    revealed_ = true;
    std::weak_ptr<const bool> life = context().element().lifeToken();
    tk::Scheduler::instance().addPostFrameCallback([this, life](tk::Duration) {
      if (!life.expired()) revealSelected();
    });
  }
  void dispose() override { controller_.reset(); }
  ViewPtr build(tk::BuildContext& ctx) override {
    return mk<tk::LayoutBuilder>([this](tk::BuildContext& c, const tk::BoxConstraints& bc) -> ViewPtr {
      const ProfilesGrid& v = view();
      // An unbounded width can't be divided into columns, so 800 stands in for it.
      const double width = std::isfinite(bc.maxWidth) ? bc.maxWidth : 800;
      // revealSelected runs outside layout and has no constraints, so it needs the width kept
      // here.
      width_ = width;
      const double inset = profilesGridInset(c);
      const int columns = profilesColumnsFor(c, width, v.spacing);
      // Created at the first layout: the sheet's controller when the page stands in one.
      if (!controller_) {
        double first = 0;
        if (revealed_ && std::isfinite(bc.maxHeight)) {
          // Rounds up: 7 cards in 3 columns give (7 + 2) / 3 = 3 rows. No cards give 0 rows, which
          // is why the count of gaps below is held at 0.
          const int rows = (int(v.profiles.size()) + columns - 1) / columns;
          const double content = padTop(c) + padBottom(c) + rows * profileItemHeight(c) + std::max(0, rows - 1) * v.spacing;
          first = revealOffset(c, content - bc.maxHeight, 0, bc.maxHeight, width).value_or(0);
        }
        controller_ = tessel::sheetScrollController(c, first);
      }
      // The delegate's callbacks run after this builder has returned, so they capture copies of
      // their own instead of `v`; QList shares its data, which keeps the copies cheap.
      const QList<Profile> profiles = v.profiles;
      const std::optional<int64_t> current = v.currentProfileId;
      tk::SliverChildBuilderDelegate d;
      d.childCount = int(profiles.size());
      d.builder = [profiles, current](tk::BuildContext& item, int i) -> ViewPtr {
        sc::Container* container = tk::ProviderScope::containerOf(item);
        auto onChanged = [container](int64_t id) {
          if (container) container->notifier(currentProfileIdProvider)->setValue(id);
        };
        auto card = mk<ProfileItem>(profiles[qsizetype(i)], current, onChanged);
        card->key = tk::valueKey(profiles[qsizetype(i)].id);
        return card;
      };
      // A card's inner state (its update cross-fade) stays with its profile when the list changes.
      d.findChildIndexCallback = [profiles](const tk::KeyPtr& key) -> std::optional<int> {
        for (qsizetype i = 0; i < profiles.size(); ++i)
          if (tk::keysEqual(key, tk::valueKey(profiles[i].id))) return int(i);
        return std::nullopt;
      };
      auto grid = mk<tk::SliverGrid>(d);
      grid->crossAxisCount = columns;
      grid->mainAxisSpacing = grid->crossAxisSpacing = v.spacing;
      // The fixed row height is what lets the reveal offset be computed without measuring any
      // card.
      grid->mainAxisExtent = profileItemHeight(c);
      const tk::EdgeInsets padding{inset, padTop(c), inset, padBottom(c)};
      auto scroll = mk<tk::CustomScrollView>(tk::Views{mk<tk::SliverPadding>(padding, grid)});
      scroll->controller = controller_.get();
      scroll->key = tk::pageStorageKey(QStringLiteral("profiles"));
      return scroll;
    });
  }

 private:
  static double padTop(tk::BuildContext& c) { return tessel::BuildContextExtension::contentTopPadding(c); }
  static double padBottom(tk::BuildContext& c) { return tessel::BuildContextExtension::bottomInset(c) + 16; }
  // Called with estimated metrics from build and with the real ones from revealSelected. Without a
  // current id, or with one that isn't in the list, the index stays unset and the result is none.
  std::optional<double> revealOffset(tk::BuildContext& c, double maxExtent, double offset, double viewport, double width) const {
    std::optional<int> index;
    const ProfilesGrid& v = view();
    for (int i = 0; i < int(v.profiles.size()); ++i)
      if (v.currentProfileId && v.profiles[i].id == *v.currentProfileId) index = i;
    return profilesRevealOffset(index, profilesColumnsFor(c, width, v.spacing), profileItemHeight(c), v.spacing, padTop(c),
                                padBottom(c), maxExtent, offset, viewport);
  }
  void revealSelected() {
    // position() is read only with exactly one attached scroll view, and `width_` is unset until
    // the first layout has run.
    if (!mounted() || !controller_ || controller_->positions().size() != 1 || !width_) return;
    const tk::ScrollPosition& p = controller_->position();
    if (auto to = revealOffset(context(), p.maxScrollExtent(), p.pixels(), p.viewportDimension(), *width_)) controller_->jumpTo(*to);
  }

  std::unique_ptr<tk::ScrollController> controller_;
  bool revealed_ = false;
  std::optional<double> width_;  // the grid's laid-out width
};

}  // namespace

std::unique_ptr<tk::StateBase> ProfilesGrid::createState() const { return std::make_unique<ProfilesGridState>(); }

ViewPtr ProfilesView::build(tk::BuildContext& ctx, tk::WatchRef& ref) const {
  const AppLocalizations& l = widgets::AppContextExtension::appLocalizations(ctx);
  const ProfilesState state = ref.watch(profilesStateProvider);
  const bool loading = ref.watch(loadingProvider(LoadingTag::profiles));
  const double spacing = widgets::cardSpacingOf(ctx, ref.watch(viewModeProvider));

  auto empty = std::make_shared<tessel::NullStatus>(widgets::NullStatusIllustration::of(widgets::NullStatusIllustration::Kind::profile));
  empty->label = l.nullTip(l.profiles());
  empty->description = l.nullProfileDesc();
  empty->action = mk<AddProfileMenu>([label = l.addProfile()](std::function<void()> open) -> ViewPtr {
    auto button = mk<tessel::TonalButton>(tessel::TonalButtonSize::bar, label, [open] { open(); });
    button->glyph = profileGlyphs::add();
    return button;
  });

  // `reveal` keeps its default of false here, so this page opens the grid without scrolling to the
  // current profile.
  auto switcher = mk<tessel::NullStatusSwitcher>(mk<ProfilesGrid>(state.profiles, state.currentProfileId, spacing));
  switcher->empty = state.profiles.isEmpty();
  switcher->emptyStatus = empty;

  auto scaffold = mk<ui::Scaffold>(switcher);
  scaffold->title = l.profiles();
  scaffold->isLoading = loading;
  // The bar's add button is there with or without profiles; the empty view repeats it.
  scaffold->actionWidgets = {mk<AddProfileMenu>([label = l.addProfile()](std::function<void()> open) -> ViewPtr {
    tessel::IconButtonData add;
    add.glyph = profileGlyphs::add();
    add.tooltip = label;
    add.onPressed = tk::Fn<void()>(std::move(open));
    return ui::barButtonOf(add);
  })};
  return scaffold;
}

}  // namespace ks::views
