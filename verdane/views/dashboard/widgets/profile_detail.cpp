/*
 * Builds the sheet that describes the current profile, and the read-only page that shows a
 * profile's configuration text. The sheet's state owns a watch on the configuration's counts that
 * triggers rebuilds; each build joins those counts with the provider list into four figures and
 * adds the subscription, profile and provider sections. The title bar leads on to syncProfile and
 * to the preview, whose loader fetches the text asynchronously. Taps and loaders run after the
 * build that made them, so they hold pointers to the container or context and copies of the
 * profile.
 */
#include "verdane/views/dashboard/widgets/profile_detail.h"

#include "platform/base/time_text.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/default_text_style.h"
#include "platform/toolkit/widgets/fitted_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/sliver_to_box_adapter.h"
#include "platform/toolkit/widgets/shape_decorated_box.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/overlays/null_status.h"
#include "tessel_ui/surfaces/loading.h"
#include "tessel_ui/surfaces/shape.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/code_font.h"
#include "tessel_ui/theme/color_scheme.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/scopes.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"
#include "scrivane/controller/document.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/pages/editor/editor_page.h"
#include "verdane/providers/action_profiles.h"
#include "verdane/ui/page_links.h"
#include "verdane/providers/action_proxy.h"
#include "verdane/providers/action_setup.h"
#include "verdane/providers/lists_stored.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/setup_inputs.h"
#include "verdane/providers/state_global.h"
#include "verdane/ui/nested_sheets.h"
#include "verdane/ui/scaffold.h"
#include "verdane/views/dashboard/widgets/blocks.h"
#include "verdane/views/dashboard/widgets/glyphs.h"
#include "verdane/views/dashboard/widgets/pages.h"
#include "verdane/widgets/subscription_info_view.h"
#include "verdane/widgets/glyphs.h"
#include "verdane/widgets/list_item.h"
#include "verdane/widgets/preview_choice.h"
#include "verdane/widgets/small_shared.h"

namespace ks::views {

using tessel::AppTextStyle;
using tk::mk;
using tk::ViewPtr;
namespace Styles = tessel::AppTextStyles;

namespace {

// Cuts long text with an ellipsis and does not wrap it, so a long translation cannot make one tile
// of a pair taller than its neighbour.
std::shared_ptr<tk::Text> line(const QString& text, tk::TextStyle style) {
  auto t = mk<tk::Text>(text, std::move(style));
  t->maxLines = 1;
  t->softWrap = false;
  t->overflow = tk::TextOverflow::ellipsis;
  return t;
}

// One figure over its label on the surface one step above the sheet's.
class StatTile : public tk::StatelessView {
 public:
  // An empty value is drawn as "0", which is what the tile shows until counts arrive. A failed
  // count comes in as the text "-" and is drawn as it is.
  StatTile(QString label, std::optional<QString> value) : label(std::move(label)), value(std::move(value)) {}
  QString label;
  std::optional<QString> value;
  ViewPtr build(tk::BuildContext& ctx) const override {
    const auto& scheme = *tessel::Theme::of(ctx)->colorScheme();
    tk::TextStyle figure = Styles::of(ctx, AppTextStyle::title2, true);
    figure.color = scheme.onSurface;
    tk::TextStyle caption = Styles::of(ctx, AppTextStyle::footnote);
    caption.color = scheme.onSurfaceVariant;
    auto col = mk<tk::Column>(tk::Views{line(value.value_or(QStringLiteral("0")), figure), mk<tk::SizedBox>(-1, 2), line(label, caption)});
    col->crossAxisAlignment = tk::CrossAxisAlignment::start;
    col->mainAxisSize = tk::MainAxisSize::min;
    tk::ShapeDecoration fill;
    fill.color = tessel::surfaceLevelColorOf(tessel::SurfaceScope::raisedOf(ctx), scheme);
    fill.shape = tessel::AppShape::all(20);
    const double side = tessel::listInsetsOf(ctx).item;
    return mk<tk::ShapeDecoratedBox>(fill, mk<tk::Padding>(tk::EdgeInsets::symmetric(side, 15.5), col));
  }
};

ViewPtr statsGrid(tk::BuildContext& ctx, const std::optional<ProfileStats>& stats, bool failed) {
  const AppLocalizations& l = dashboardL10n(ctx);
  const auto texts = profileStatTexts(stats, failed);
  // The order must match the array from profileStatTexts: groups, proxies, rules, providers. The
  // two are joined by index alone.
  const QString labels[4] = {l.proxyGroup(), l.proxies(), l.rules(), l.providers()};
  // `first` is the index of the left tile: row(0) pairs groups with proxies, row(2) pairs rules
  // with providers.
  auto row = [&](int first) {
    auto r = mk<tk::Row>(tk::Views{tk::Expanded(mk<StatTile>(labels[first], texts[size_t(first)])),
                                   tk::Expanded(mk<StatTile>(labels[first + 1], texts[size_t(first + 1)]))});
    r->spacing = 8;
    return r;
  };
  auto col = mk<tk::Column>(tk::Views{mk<tk::SizedBox>(-1, 8), row(0), mk<tk::SizedBox>(-1, 8), row(2)});
  col->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  col->mainAxisSize = tk::MainAxisSize::min;
  return col;
}

// A row of the profile section: the label, and the element at its end in the secondary style.
ViewPtr infoRow(tk::BuildContext& ctx, const QString& label, ViewPtr trailing) {
  const auto& scheme = *tessel::Theme::of(ctx)->colorScheme();
  tk::TextStyle style = Styles::of(ctx, AppTextStyle::subheadline);
  style.color = scheme.onSurfaceVariant;
  auto item = mk<widgets::ListItem>(mk<tk::Text>(label));
  // The style is laid around the trailing element and not set on it, so it also reaches views that
  // are given no style here, such as LastUpdateTimeText.
  item->trailing = tk::DefaultTextStyle::merge(ctx, style, std::move(trailing));
  return item;
}

// The core's providers with their entry counts and one action that updates them all.
ViewPtr providersSection(tk::BuildContext& ctx, sc::Container& c, const QList<core::ExternalProvider>& providers) {
  const AppLocalizations& l = dashboardL10n(ctx);
  tk::Views rows;
  for (const core::ExternalProvider& p : providers)
    rows.push_back(infoRow(ctx, p.name, mk<tk::Text>(QString::number(p.count))));
  // The action row reads as one: in the primary colour.
  tk::TextStyle action;
  action.color = tessel::Theme::of(ctx)->colorScheme()->primary;
  auto all = mk<widgets::ListItem>(mk<tk::Text>(l.update(), action));
  sc::Container* pc = &c;
  // Works on the providers listed when the row was built. Each update is spawned as its own task
  // without waiting for the one before, so they may overlap.
  all->onTap = tk::Fn<void()>([pc, providers] {
    for (const core::ExternalProvider& p : providers)
      rt::spawn(pc->notifier(proxiesActionProvider)->updateProvider(p), QStringLiteral("provider update"));
  });
  rows.push_back(all);
  return widgets::generateSection(rows, l.providers());
}

class ProfileDetailSheetState : public tk::State<ProfileDetailSheet> {
 public:
  void didChangeDependencies() override {
    // This hook can run again when something the state depends on changes; the guard keeps the
    // first watch. Without a container the watch stays null, and the next call tries again.
    if (watch_) return;
    if (sc::Container* c = tk::ProviderScope::containerOf(context()))
      watch_ = std::make_unique<ConfigCountsWatch>(*c, [this] {
        // setState is valid only while the state is mounted, and a count may finish after the
        // sheet has left the tree.
        if (mounted()) setState();
      });
  }
  // The watch's callback holds `this`, so it is released here and not left until the state object
  // is destroyed.
  void dispose() override { watch_.reset(); }
  ViewPtr build(tk::BuildContext&) override {
    return mk<tk::Consumer>([this](tk::BuildContext& ctx, tk::WatchRef& ref) -> ViewPtr {
      const std::optional<Profile> profile = ref.watch(currentProfileProvider);
      // The profile can go away while the sheet is open; the sheet then shows an empty box.
      if (!profile) return mk<tk::SizedBox>(0, 0);
      const AppLocalizations& l = dashboardL10n(ctx);
      const QList<core::ExternalProvider> providers = ref.watch(providersProvider);
      const bool updating = ref.watch(isUpdatingProvider(profile->updatingKey()));
      const std::optional<int64_t> scriptId = profile->scriptId;
      // Reduces the script list to one label, so other changes to the list do not rebuild the
      // sheet. With scriptId 7 and scripts 3 and 7 it gives the label of 7. It is empty while the
      // list has no value, when the profile names no script and when the id is not in the list;
      // the row below shows all three as none.
      const std::optional<QString> script = ref.watch(sc::select(scriptsProvider, [scriptId](const sc::AsyncValue<QList<Script>>& v) {
        std::optional<QString> label;
        if (!v.hasValue() || !scriptId) return label;
        for (const Script& s : *v.valueOrNone())
          if (s.id == *scriptId) return std::optional<QString>(s.label);
        return label;
      }));

      std::optional<ProfileStats> stats;
      // `stats` stays empty until the watch has counts. The provider list is watched above, so a
      // change there recomputes the figures from the same counts.
      if (watch_ && watch_->counts()) stats = profileStatsOf(*watch_->counts(), providers);
      tk::Views body{statsGrid(ctx, stats, watch_ && watch_->failed())};
      // A total of zero or less gets no section, so the usage view is never handed a total it
      // cannot measure against.
      if (profile->subscriptionInfo && profile->subscriptionInfo->total > 0)
        body.push_back(widgets::generateSection({mk<widgets::ListItem>(mk<widgets::SubscriptionInfoView>(*profile->subscriptionInfo))}, l.subscriptionInfo()));
      tk::Views info{infoRow(ctx, l.lastUpdated(), mk<widgets::LastUpdateTimeText>(profile->lastUpdateDate))};
      // Custom profiles get no script row, even if a script id is stored.
      if (profile->type != ProfileType::custom) info.push_back(infoRow(ctx, l.extendScript(), mk<tk::Text>(script.value_or(l.none()))));
      body.push_back(widgets::generateSection(info, l.profile()));

      auto col = mk<tk::Column>(body);
      col->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
      col->mainAxisSize = tk::MainAxisSize::min;
      tk::Views slivers{mk<tk::SliverToBoxAdapter>(col)};
      if (!providers.isEmpty()) {
        // The proxies family builds the full list; the plain rows stand in until it is handed in.
        const ui::PageLinksPtr links = ui::pageLinksOf(ctx);
        slivers.push_back(links && links->externalProviders
                              ? links->externalProviders()
                              : ViewPtr(mk<tk::SliverToBoxAdapter>(providersSection(ctx, ref.container(), providers))));
      }
      auto list = sheetPageSlivers(ctx, std::move(slivers));
      // Lets the page be dragged even when its content is shorter than the sheet.
      list->physics = tk::alwaysScrollablePhysics();

      auto scaffold = mk<ui::Scaffold>(list);
      scaffold->title = profile->realLabel();
      sc::Container* c = &ref.container();
      if (profile->type == ProfileType::url) {
        tessel::IconButtonData sync;
        sync.glyph = DashboardGlyphs::circularArrow();
        sync.tooltip = l.sync();
        // Comes from the watched updating key and not from this button, so an update started
        // elsewhere under the same key shows here too.
        sync.isLoading = updating;
        // The tap syncs the profile the button was built for, even if another has become current
        // since.
        const Profile p = *profile;
        sync.onPressed = tk::Fn<void()>([c, p] { rt::spawn(syncProfile(*c, p), QStringLiteral("profile sync")); });
        scaffold->actions.push_back(sync);
      }
      tessel::IconButtonData preview;
      preview.glyph = DashboardGlyphs::eye();
      preview.tooltip = l.runtimeConfig();
      // The preview is pushed from the consumer's context, so this pointer is good only while the
      // sheet is mounted.
      tk::BuildContext* pc = &ctx;
      const Profile p = *profile;
      preview.onPressed = tk::Fn<void()>([pc, p] { ui::pushNestedPage(*pc, mk<PreviewProfileView>(p)); });
      scaffold->actions.push_back(preview);
      return scaffold;
    });
  }

 private:
  std::unique_ptr<ConfigCountsWatch> watch_;
};

class PreviewProfileViewState : public tk::State<PreviewProfileView> {
 public:
  ViewPtr build(tk::BuildContext& ctx) override {
    const AppLocalizations& l = dashboardL10n(ctx);
    const Profile& profile = view().profile;
    // A url profile gets a placeholder under its own name and returns before the loader is set, so
    // its configuration text is not requested here.
    if (profile.type == ProfileType::url) {
      auto empty = mk<tessel::NullStatus>(widgets::NullStatusIllustration::of(widgets::NullStatusIllustration::Kind::profile));
      empty->label = l.noAvailable();
      auto scaffold = mk<ui::Scaffold>(empty);
      scaffold->title = profile.realLabel();
      return scaffold;
    }
    // The code editor, read-only: highlighting, search, line numbers and folding come with it.
    auto page = mk<pages::EditorPage>(profile.realLabel(), pages::Language::yaml, EditorSchema::config);
    page->readOnly = true;
    // Looked up during the build because the loader may run later, when `ctx` should no longer be
    // used.
    sc::Container* c = tk::ProviderScope::containerOf(ctx);
    const int64_t id = profile.id;
    // A coroutine lambda keeps its captures in the lambda object, not in the coroutine's frame.
    // Here `c` and `id` are used only before the first co_await; an edit that reads them later
    // would need the loader to stay alive until the task ends.
    page->loader = [c, id]() -> QCoro::Task<pages::DocumentPtr> {
      // Declared outside the try, so it is still there, and empty, when building the text throws.
      QString text;
      try {
        auto building = c->notifier(setupActionProvider)->getProfileWithId(id);
        text = co_await std::move(building);
      } catch (...) {
        // the action reported it; an empty document is shown
      }
      auto made = scrivane::ScrivaneDocument::fromText(text);
      std::unique_ptr<scrivane::ScrivaneDocument> doc = co_await std::move(made);
      co_return pages::DocumentPtr(std::move(doc));
    };
    return page;
  }
};

}  // namespace

// Gives one of three results: numbers when there are counts, four "-" when counting failed, and
// four empty values while neither is known. Counts win over `failed`. For example 4 groups, 120
// proxies, 3000 rules and 2 providers give "4", "120", "3000" and "2".
std::array<std::optional<QString>, 4> profileStatTexts(const std::optional<ProfileStats>& stats, bool failed) {
  std::array<std::optional<QString>, 4> out;
  if (stats) {
    out = {QString::number(stats->groups), QString::number(stats->proxies), QString::number(stats->rules),
           QString::number(stats->providers)};
  } else if (failed) {
    out.fill(QStringLiteral("-"));
  }
  return out;
}

void showProfileDetailSheet(tk::BuildContext& ctx) {
  ui::showNestedSheet(ctx, [](tk::BuildContext&) -> ViewPtr { return mk<ProfileDetailSheet>(); });
}

void showProfilesSheet(tk::BuildContext& ctx) {
  DashboardPagesPtr pages = dashboardPagesOf(ctx);
  // Without a profiles builder nothing opens, unlike showCustomProfileSheet, which has a page to
  // fall back on.
  if (!pages || !pages->profiles) return;
  auto build = pages->profiles;
  ui::showNestedSheet(ctx, [build](tk::BuildContext&) -> ViewPtr { return build(); });
}

// The profile is taken by value because the coroutine may outlast the caller's copy. The container
// is taken by reference and must live until the task ends.
QCoro::Task<void> syncProfile(sc::Container& c, Profile profile) {
  GlobalState* global = c.read(globalStateProvider);
  auto action = c.notifier(profilesActionProvider);
  // updateProfile yields no value that is used, so `op` returns true only to fit loadingRun<bool>;
  // an exception from the update passes through it.
  std::function<QCoro::Task<bool>()> op = [action, profile]() -> QCoro::Task<bool> {
    auto updating = action->updateProfile(profile, true);
    co_await std::move(updating);
    co_return true;
  };
  // Without the global state the update still runs, just outside loadingRun. `op` stays in this
  // frame until its task is done, which keeps the captured profile alive.
  if (!global) {
    auto run = op();
    co_await std::move(run);
    co_return;
  }
  // `op` is moved away here, so it must not be used after this call.
  auto run = global->loadingRun<bool>(std::move(op), LoadingTag::profiles);
  co_await std::move(run);
}

std::unique_ptr<tk::StateBase> ProfileDetailSheet::createState() const { return std::make_unique<ProfileDetailSheetState>(); }
std::unique_ptr<tk::StateBase> PreviewProfileView::createState() const { return std::make_unique<PreviewProfileViewState>(); }

}  // namespace ks::views
