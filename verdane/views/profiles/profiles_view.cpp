#include "verdane/views/profiles/profiles_view.h"
#include "platform/base/logger.h"
#include "platform/runtime/runtime.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/layout_builder.h"
#include "platform/toolkit/widgets/page_storage.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/sliver_grid.h"
#include "platform/toolkit/widgets/sliver_padding.h"
#include "tessel_ui/controls/sheet_scroll.h"
#include "tessel_ui/controls/tonal_button.h"
#include "tessel_ui/overlays/input.h"
#include "tessel_ui/overlays/null_status.h"
#include "tessel_ui/overlays/popup_anchor.h"
#include "tessel_ui/overlays/popup_menu.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/scopes.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/widgets/app_context.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/providers/action_profiles.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/setup_inputs.h"
#include "verdane/providers/state_global.h"
#include "verdane/ui/nested_sheets.h"
#include "verdane/ui/scaffold.h"
#include "verdane/views/profiles/custom/custom_profile_view.h"
#include "verdane/views/profiles/profile_glyphs.h"
#include "verdane/views/profiles/profile_item.h"
#include "verdane/views/profiles/profile_names.h"
#include "verdane/widgets/card_grid.h"
#include "verdane/widgets/dialogs.h"
#include "verdane/widgets/glyphs.h"

#include <cmath>

namespace ks::views {

using tk::mk;
using tk::ViewPtr;

QCoro::Task<void> addProfileFromLinkAsked(sc::Container& container) {
  widgets::Dialogs* dialogs = widgets::dialogsOf(container);
  if (!dialogs) co_return;
  auto asking = dialogs->showUrlInput(currentAppLocalizations().importFromLink());
  const std::optional<QString> text = co_await std::move(asking);
  if (!text || text->trimmed().isEmpty()) co_return;
  auto adding = container.notifier(profilesActionProvider)->addProfileFromLink(text->trimmed());
  co_await std::move(adding);
}

void addCustomProfileAndOpen(tk::BuildContext& ctx, sc::Container& container) {
  const int64_t id = container.notifier(profilesActionProvider)->addCustomProfile(currentAppLocalizations().unnamed());
  // As new: left untouched, the page deletes the profile again.
  (void)ui::pushNestedPage(ctx, mk<CustomProfileView>(id, true));
}

ViewPtr AddProfileMenu::build(tk::BuildContext& ctx) const {
  const std::weak_ptr<const bool> life = ctx.element().lifeToken();
  tk::BuildContext* at = &ctx;
  auto menu = [life, at](tk::BuildContext&) -> ViewPtr {
    const AppLocalizations& l = currentAppLocalizations();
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
    custom->onTap = [containerOf, at] {
      if (sc::Container* c = containerOf()) addCustomProfileAndOpen(*at, *c);
    };
    return mk<tessel::PopupMenu>(std::vector<tessel::PopupMenuItemPtr>{file, link, custom});
  };
  return mk<tessel::PopupAnchor>(anchor, menu, tessel::PopupPlacement::overAnchorEnd);
}

int profilesColumnsFor(tk::BuildContext& ctx, double width, double spacing) {
  const double inset = tessel::listInsetsOf(ctx).page;
  return widgets::getProfilesColumns(width - 2 * inset, tessel::ContextMetrics::adaptiveScaleOf(ctx) * 300, spacing);
}

namespace {

class ProfilesGridState : public tk::State<ProfilesGrid> {
 public:
  void dispose() override { controller_.reset(); }
  ViewPtr build(tk::BuildContext& ctx) override {
    return mk<tk::LayoutBuilder>([this](tk::BuildContext& c, const tk::BoxConstraints& bc) -> ViewPtr {
      // Created at the first layout: the sheet's controller when the page stands in one.
      if (!controller_) controller_ = tessel::sheetScrollController(c);
      const ProfilesGrid& v = view();
      const double width = std::isfinite(bc.maxWidth) ? bc.maxWidth : 800;
      const double inset = tessel::listInsetsOf(c).page;
      const int columns = profilesColumnsFor(c, width, v.spacing);
      const QList<Profile> profiles = v.profiles;
      const std::optional<int64_t> current = v.currentProfileId;
      tk::SliverChildBuilderDelegate d;
      d.childCount = int(profiles.size());
      d.builder = [profiles, current](tk::BuildContext& item, int i) -> ViewPtr {
        sc::Container* container = tk::ProviderScope::containerOf(item);
        auto onChanged = [container](int64_t id) {
          if (container) container->notifier(currentProfileIdProvider)->setValue(id);
        };
        return mk<ProfileItem>(profiles[qsizetype(i)], current, onChanged);
      };
      auto grid = mk<tk::SliverGrid>(d);
      grid->crossAxisCount = columns;
      grid->mainAxisSpacing = grid->crossAxisSpacing = v.spacing;
      grid->mainAxisExtent = profileItemHeight(c);
      const tk::EdgeInsets padding{inset, tessel::BuildContextExtension::contentTopPadding(c), inset,
                                   tessel::BuildContextExtension::bottomInset(c) + 16};
      auto scroll = mk<tk::CustomScrollView>(tk::Views{mk<tk::SliverPadding>(padding, grid)});
      scroll->controller = controller_.get();
      scroll->key = tk::pageStorageKey(QStringLiteral("profiles"));
      return scroll;
    });
  }

 private:
  std::unique_ptr<tk::ScrollController> controller_;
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
