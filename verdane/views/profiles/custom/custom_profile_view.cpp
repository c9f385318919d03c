/*
 * Shows and edits one custom profile: an overview of its sections, its proxy groups, and an import
 * that replaces its content from a file or an address. The page first waits for the assembled data
 * and the rules, then takes a snapshot of its inputs as the baseline. On leaving, the current
 * inputs are compared with that baseline: a change touches the profile and applies it, while a new
 * profile left untouched is deleted. That decision is made in deactivate and carried out after
 * dispose. Imports run as coroutines that can outlast the page, so they share a flag that dispose
 * clears.
 */
#include "verdane/views/profiles/custom/custom_profile_view.h"

#include "platform/base/logger.h"
#include "platform/base/value.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/scroll_physics.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/sliver_to_box_adapter.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/controls/button.h"
#include "tessel_ui/overlays/null_status.h"
#include "tessel_ui/overlays/popup_anchor.h"
#include "tessel_ui/overlays/popup_menu.h"
#include "tessel_ui/overlays/popup_menu_action.h"
#include "tessel_ui/shell/route_motion.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/text_style.h"
#include "verdane/models/app/files/profile_files.h"
#include "verdane/providers/services.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/models/app/files/http_fetch.h"
#include "verdane/models/app/num_ext.h"
#include "verdane/providers/action_profiles.h"
#include "verdane/providers/action_setup.h"
#include "verdane/providers/custom_data.h"
#include "verdane/providers/list_profiles.h"
#include "verdane/providers/lists_custom.h"
#include "verdane/providers/state_global.h"
#include "verdane/ui/nested_sheets.h"
#include "verdane/ui/page_links.h"
#include "verdane/ui/profile_id_provider.h"
#include "verdane/ui/scaffold.h"
#include "verdane/views/profiles/custom/custom_glyphs.h"
#include "verdane/views/profiles/custom/custom_pieces.h"
#include "verdane/views/profiles/custom/proxy_dialers_view.h"
#include "verdane/views/profiles/custom/custom_providers_view.h"
#include "verdane/views/profiles/custom/proxy_groups_section.h"
#include "verdane/views/profiles/rules/added_rules.h"
#include "verdane/views/profiles/rules/custom_rules.h"
#include "verdane/widgets/app_context.h"
#include "verdane/widgets/dialogs.h"
#include "verdane/widgets/error_banner.h"
#include "verdane/widgets/glyphs.h"
#include "verdane/widgets/pop_guard.h"
#include "verdane/widgets/preview_choice.h"
#include <qcoro/qcorofuture.h>

namespace ks::views {

using tk::mk;
using tk::ViewPtr;

// The error test comes first, so active matters only without an error.
StatusTone statusTone(bool active, bool error) {
  if (error) return StatusTone::error;
  return active ? StatusTone::active : StatusTone::muted;
}

// countText(12, 3) gives "3 / 12" and countText(12, 0) gives "12". An unknown count adds no
// digits, so it cannot be mistaken for 0.
QString countText(std::optional<int64_t> count, int64_t issues) {
  const QString c = count ? QString::number(*count) : QString();
  return issues > 0 ? QString::number(issues) + QStringLiteral(" / ") + c : c;
}

QString moreSectionsText(const AppLocalizations& l, int inEffect) {
  return inEffect == 0 ? l.defaultText() : l.sectionsInEffect(inEffect);
}

// The message receives the number itself and its compact text.
QString droppedSubRulesNote(const AppLocalizations& l, int64_t dropped) {
  return l.customImportDroppedSubRules(dropped, NumExt::compact(dropped));
}

namespace {

// What the page compares on leaving: the profile, its assembled data and its rules.
struct PageInputs {
  // Each field may be empty: the profile or data when there is none, the rules while their
  // provider has no value.
  std::optional<Profile> profile;
  std::optional<CustomProfileData> data;
  std::optional<QList<Rule>> rules;
  bool operator==(const PageInputs& o) const {
    return valueEquals(profile, o.profile) && valueEquals(data, o.data) && valueEquals(rules, o.rules);
  }
};

// Uses read, not watch: this is a snapshot and does not make the caller rebuild when a provider
// changes.
PageInputs inputsOf(sc::Container& c, int64_t id) {
  return {c.read(profileProvider(id)), c.read(customProfileDataProvider(id)),
          c.read(profileRulesProvider(id)).valueOrNone()};
}

// Counts only entries whose proxy is among the profile's named proxies. With three dialers, one of
// them for a proxy that is gone, the result is 2; without data it is 0.
int dialerCountOf(const std::optional<CustomProfileData>& data) {
  if (!data) return 0;
  int n = 0;
  for (const auto& [proxy, target] : data->dialers.entries())
    if (data->namedProxies().contains(proxy)) ++n;
  return n;
}

struct SectionStatus {
  bool dns = true, ntp = false, sniffer = false;
  int tunKeys = 0;
};
// A missing profile is treated as one with default overrides, so the rows still have a status to
// show.
SectionStatus sectionStatusOf(const std::optional<Profile>& p) {
  const ProfileOverrides o = p ? p->overrides : ProfileOverrides{};
  return {o.customDnsEnabled(), o.customNtpEnabled(), o.customSnifferEnabled(), int(o.tunOverrideKeys.size())};
}

// The number of keys with issues, not of issues: one rule with two issues counts as 1.
int64_t issueCount(const OrderedMap<int64_t, QList<CustomIssue>>& m) { return m.size(); }

// Opens a settings page of the profile handed in by the app; nothing while it is not built.
ViewPtr linkedProfilePage(tk::BuildContext& ctx, const char* what, ui::PageLinks::ProfilePage ui::PageLinks::*field,
                          int64_t profileId) {
  // The member pointer picks which link to call. An unset link yields null, which pushPage
  // ignores.
  return ui::buildLinked(ctx, what, [field, profileId](const ui::PageLinks& l) -> ViewPtr {
    return l.*field ? (l.*field)(profileId) : nullptr;
  });
}

// Accepts a null page and does nothing, so callers can pass the result of a lookup straight in.
void pushPage(tk::BuildContext& ctx, ViewPtr page) {
  if (page) ui::pushNestedPage(ctx, std::move(page));
}

// Rebuilds on its own when the issues, data, rules, referenced providers or profile change,
// without the page around it having to rebuild.
class Overview : public tk::ConsumerView {
 public:
  ViewPtr build(tk::BuildContext& ctx, tk::WatchRef& ref) const override {
    const AppLocalizations& l = textsOf(ctx);
    // The profile id comes from the scope that the page puts above its content; without a scope it
    // is 0.
    const ui::ProfileIdProvider* scope = ui::ProfileIdProvider::of(ctx);
    const int64_t id = scope ? scope->profileId : 0;
    const CustomProfileIssues issues = ref.watch(customProfileIssuesProvider(id));
    const std::optional<CustomProfileData> data = ref.watch(customProfileDataProvider(id));
    const auto rules = ref.watch(profileRulesProvider(id)).valueOrNone();
    const ReferencedProviders referenced = ref.watch(customReferencedProvidersProvider(id));
    const SectionStatus status = sectionStatusOf(ref.watch(profileProvider(id)));
    const int dialers = dialerCountOf(data);

    // Groups, rules and dialers count once per affected entry, DNS and NTP once per issue: two
    // rules with issues and one DNS issue make 3. Missing providers are counted separately below
    // and do not enter this sum.
    const int64_t total = issueCount(issues.proxyGroups) + issueCount(issues.rules) + issueCount(issues.dialers) +
                          issues.dns.size() + issues.ntp.size();
    tk::BuildContext* c = &ctx;

    // A provider issue is a name that is referenced but not defined in the profile. With "a" and
    // "b" referenced and only "a" defined, this gives 1. Without data it stays 0, since nothing
    // can be checked yet.
    int64_t providerIssues = 0;
    if (data) {
      for (const QString& n : referenced.proxy)
        if (!data->proxyProviders.contains(n)) ++providerIssues;
      for (const QString& n : referenced.rule)
        if (!data->ruleProviders.contains(n)) ++providerIssues;
    }
    // Left empty until the rules have a value, so the row shows no number rather than a false 0.
    std::optional<int64_t> ruleCount;
    if (rules) ruleCount = rules->size();
    // Each of the four sections adds at most 1, however much it holds: two dialers, NTP on, the
    // sniffer off and five TUN keys give 3.
    const int inEffect = (dialers > 0) + status.ntp + status.sniffer + (status.tunKeys > 0);
    // Only dialers and NTP bring issues to this row; the sniffer and TUN rows behind it have no
    // issue source.
    const bool moreIssues = issueCount(issues.dialers) + issues.ntp.size() > 0;

    // The providers row counts the names that are referenced, not those defined, which matches how
    // its issues are counted.
    tk::Views rows{
        sectionRow(ctx, customGlyphs::rules(), l.rule(), countValue(ctx, ruleCount, issueCount(issues.rules)),
                   [c, id] { pushPage(*c, mk<CustomRulesView>(id)); }),
        sectionRow(ctx, customGlyphs::providers(), l.providers(),
                   countValue(ctx, qsizetype(referenced.proxy.size() + referenced.rule.size()), providerIssues),
                   [c, id] { pushPage(*c, mk<CustomProvidersView>(id)); }),
        sectionRow(ctx, customGlyphs::dns(), QStringLiteral("DNS"),
                   statusValue(ctx, status.dns ? l.enabled() : l.disabled(), status.dns, !issues.dns.isEmpty()),
                   [c, id] { pushPage(*c, linkedProfilePage(*c, "DNS override page", &ui::PageLinks::dnsSettings, id)); }),
        sectionRow(ctx, customGlyphs::more(), l.more(), statusValue(ctx, moreSectionsText(l, inEffect), inEffect > 0, moreIssues),
                   [c, id] { pushPage(*c, mk<MoreSectionsView>(id)); }),
    };
    // Stays empty at a total of 0; the banner widget is in the column either way.
    std::optional<QString> banner;
    if (total >= 1) banner = l.customIssuesSummary(total);
    auto column = mk<tk::Column>(tk::Views{mk<widgets::ErrorBanner>(banner), widgets::generateSection(rows)});
    column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    column->mainAxisSize = tk::MainAxisSize::min;
    return column;
  }
};

// Holds the page from loading to leaving. The flags set in deactivate are the only input dispose
// needs to decide between deleting, applying and doing nothing.
class PageState : public tk::State<CustomProfileView> {
 public:
  void initState() override {
    sc::Container* c = tk::ProviderScope::containerOf(context());
    container_ = c;
    // The profile as it was when the page opened. Its label is later compared to tell whether the
    // user has named the profile.
    initial_ = c->read(profileProvider(view().profileId));
    // The assembled data stays alive while the page is shown.
    keep_.push_back(c->listen(customProfileDataProvider(view().profileId), [](const auto&, const auto&) {}));
    // The empty listeners keep the rules and dialers alive too, because isUntouched and isEmpty
    // read them at a later moment and take a missing value as "not empty".
    keep_.push_back(c->listen(profileRulesProvider(view().profileId), [](const auto&, const auto&) {}));
    keep_.push_back(c->listen(proxyDialersProvider(view().profileId), [](const auto&, const auto&) {}));
  }

  // The providers are read here because dispose drops the subscriptions that keep them alive. Only
  // the two results are carried over.
  void deactivate() override {
    // A profile already discarded by discardIfUntouched is excluded, so it is not deleted twice.
    deleteOnDispose_ = !discarded_ && view().isNew && isUntouched();
    // Without a baseline the page never finished loading, and nothing counts as changed.
    changed_ = baseline_ && !(*baseline_ == inputsOf(*container_, view().profileId));
  }

  // Clears the shared flag first, so a coroutine that resumes later sees that the page is gone and
  // does not use it.
  void dispose() override {
    *alive_ = false;
    keep_.clear();
    sc::Container* c = container_;
    const int64_t id = view().profileId;
    // Nothing is changed while the tree is being taken down: the delete waits for a later turn,
    // the touch and the apply for the end of this one.
    if (deleteOnDispose_) {
      // The closure holds the notifier and the id but not this, because the state no longer exists
      // when it runs.
      rt::post([profiles = c->notifier(profilesActionProvider), id] {
        rt::spawn(profiles->deleteProfile(id), QStringLiteral("discard untouched profile"));
      });
    } else if (!discarded_ && changed_) {
      // The touch comes before the apply. A discarded profile gets neither, as it is being
      // deleted.
      rt::microtask([profiles = c->notifier(profilesActionProvider), setup = c->notifier(setupActionProvider), id] {
        profiles->touchProfile(id);
        setup->autoApplyProfile();
      });
    }
  }

  ViewPtr build(tk::BuildContext& ctx) override {
    const int64_t id = view().profileId;
    return mk<ui::ProfileIdProvider>(id, mk<tk::Consumer>([this, id](tk::BuildContext& ctx, tk::WatchRef& ref) -> ViewPtr {
      const AppLocalizations& l = textsOf(ctx);
      const std::optional<Profile> profile = ref.watch(profileProvider(id));
      // loaded_ only ever goes from false to true, so a later reload of the rules does not bring
      // the loading view back. Once it is set, this consumer no longer watches the data and rules
      // itself; the sections below watch what they need.
      if (!loaded_) {
        const bool data = ref.watch(customProfileDataProvider(id)).has_value();
        const bool rulesLoading = ref.watch(profileRulesProvider(id)).isLoading();
        if (data && !rulesLoading) loaded_ = true;
      }
      // Taken once, in the first build after loading. Taken earlier, the mere arrival of the data
      // would look like a change on leaving and apply the profile for nothing.
      if (loaded_ && !baseline_) baseline_ = inputsOf(ref.container(), id);
      return page(ctx, l, profile);
    }));
  }

 private:
  ViewPtr page(tk::BuildContext& ctx, const AppLocalizations& l, const std::optional<Profile>& profile) {
    const int64_t id = view().profileId;
    ViewPtr body;
    if (!loaded_) {
      auto switcher = mk<tessel::NullStatusSwitcher>(mk<tk::SizedBox>(-1, -1));
      switcher->loading = true;
      body = switcher;
    } else {
      body = mk<tessel::ArrivalCacheExtentBuilder>([id](tk::BuildContext& ctx, std::optional<double> cache) -> ViewPtr {
        namespace cx = tessel::BuildContextExtension;
        const tk::EdgeInsets insets = widgets::pageInsets(ctx);
        tk::Views slivers{
            mk<tk::SliverToBoxAdapter>(mk<tk::SizedBox>(-1, cx::contentTopPadding(ctx))),
            mk<tk::SliverToBoxAdapter>(mk<tk::Padding>(insets, mk<Overview>())),
            mk<tessel::NextFrame>(mk<CustomProxyGroupsSection>(id), mk<tk::SliverToBoxAdapter>(mk<tk::SizedBox>(-1, 0))),
            mk<tk::SliverToBoxAdapter>(mk<tk::SizedBox>(-1, cx::bottomInset(ctx) + 20)),
        };
        auto scroll = mk<tk::CustomScrollView>(std::move(slivers));
        // Overrides the scroll view's own cache extent only when the arrival builder supplies one.
        if (cache) scroll->cacheExtent = *cache;
        scroll->physics = tk::alwaysScrollablePhysics();
        return scroll;
      });
    }
    auto scaffold = mk<ui::Scaffold>(body);
    // Falls back to the profile seen at opening, so the title stays when the profile is no longer
    // found, and to an empty title when there was none.
    scaffold->title = profile ? profile->realLabel() : initial_ ? initial_->realLabel() : QString();
    scaffold->isLoading = importing_;
    tk::BuildContext* c = &ctx;
    scaffold->titleMenuItems = {tessel::menuAction(l.rename(), customGlyphs::more(), [this, c] { handleRename(*c); }),
                                tessel::menuAction(l.runtimeConfig(), customGlyphs::rules(), [this, c] { handlePreview(*c); })};
    // Import waits for loading because isEmpty needs the loaded lists, and is off during an import
    // so that a second one cannot start over the first.
    const bool enabled = loaded_ && !importing_;
    scaffold->actionWidgets = {mk<tessel::PopupAnchor>(
        [enabled, l = &l](std::function<void()> open) -> ViewPtr {
          auto button = mk<tessel::FilledButton>(mk<tk::Text>(l->import_()));
          // Without a press handler the menu cannot be opened, which blocks both import entries at
          // once.
          if (enabled) button->onPressed = tk::Fn<void()>(std::move(open));
          return button;
        },
        [this, c, l = &l](tk::BuildContext&) -> ViewPtr {
          return mk<tessel::PopupMenu>(std::vector<tessel::PopupMenuItemPtr>{
              tessel::menuAction(l->importUrl(), customGlyphs::link(), [this, c] { handleImportFromUrl(*c); }),
              tessel::menuAction(l->importFile(), customGlyphs::importGlyph(), [this, c] { handleImportFromFile(); })});
        },
        tessel::PopupPlacement::overAnchorEnd)};
    auto guard = mk<widgets::PopGuard>(scaffold);
    // Only a new profile is asked for a name on leaving; an existing one leaves without this step.
    if (view().isNew) {
      std::shared_ptr<bool> alive = alive_;
      guard->canLeave = [this, alive](tk::BuildContext& ctx) -> QCoro::Task<bool> { co_return co_await nameBeforeLeaving(ctx, alive); };
    }
    // The callback holds its own copy of the flag and tests it before using this, as the state may
    // be disposed by the time it runs.
    guard->onLeft = [this, alive = alive_]() -> QCoro::Task<void> {
      if (*alive) discardIfUntouched();
      co_return;
    };
    return guard;
  }

  // Decides whether a new profile may be deleted. It answers true until the page has loaded; after
  // that, default overrides, the opening label, no groups and no rules must all hold.
  bool isUntouched() const {
    if (!loaded_) return true;
    sc::Container& c = *container_;
    const int64_t id = view().profileId;
    const std::optional<Profile> p = c.read(profileProvider(id));
    // A profile that is not found gives false, so no delete is started for it.
    if (!p) return false;
    if (!initial_ || p->label != initial_->label) return false;
    if (!(p->overrides == ProfileOverrides{})) return false;
    const auto groups = c.read(proxyGroupsProvider(id)).valueOrNone();
    // A list without a value counts as touched: in doubt the profile is kept.
    if (!groups || !groups->isEmpty()) return false;
    const auto rules = c.read(profileRulesProvider(id)).valueOrNone();
    return rules && rules->isEmpty();
  }

  // Tells whether an import would overwrite anything. Unlike isUntouched it ignores the label and
  // also checks the dialers; a list without a value gives false, which leads to the replace
  // question.
  bool isEmpty() const {
    sc::Container& c = *container_;
    const int64_t id = view().profileId;
    const std::optional<Profile> p = c.read(profileProvider(id));
    if (!p || !(p->overrides == ProfileOverrides{})) return false;
    const auto groups = c.read(proxyGroupsProvider(id)).valueOrNone();
    const auto rules = c.read(profileRulesProvider(id)).valueOrNone();
    const auto dialers = c.read(proxyDialersProvider(id)).valueOrNone();
    return groups && groups->isEmpty() && rules && rules->isEmpty() && dialers && dialers->isEmpty();
  }

  // Offers the rename when a profile has content but still carries its opening label. The result
  // is true in each case, so declining the rename does not hold the user on the page.
  QCoro::Task<bool> nameBeforeLeaving(tk::BuildContext& ctx, std::shared_ptr<bool> alive) {
    const std::optional<Profile> p = container_->read(profileProvider(view().profileId));
    if (p && initial_ && p->label == initial_->label && !isUntouched()) {
      ui::PageLinksPtr links = ui::pageLinksOf(ctx);
      if (links && links->renameProfile) {
        auto rename = links->renameProfile(ctx, *container_, *p, true);
        co_await std::move(rename);
      }
    }
    (void)alive;
    co_return true;
  }

  // Sets discarded_ before starting the delete, so that neither a second call nor deactivate and
  // dispose act on the same profile again.
  void discardIfUntouched() {
    if (discarded_ || !view().isNew || !isUntouched()) return;
    discarded_ = true;
    rt::spawn(container_->notifier(profilesActionProvider)->deleteProfile(view().profileId),
              QStringLiteral("discard untouched profile"));
  }

  // Does nothing when the profile is not found or the app provides no rename link.
  void handleRename(tk::BuildContext& ctx) {
    const std::optional<Profile> p = container_->read(profileProvider(view().profileId));
    ui::PageLinksPtr links = ui::pageLinksOf(ctx);
    if (!p || !links || !links->renameProfile) return;
    rt::spawn(links->renameProfile(ctx, *container_, *p, false), QStringLiteral("rename profile"));
  }

  void handlePreview(tk::BuildContext& ctx) {
    const std::optional<Profile> p = container_->read(profileProvider(view().profileId));
    if (!p) return;
    // The profile is captured by value, so the preview shows it as it was at the tap.
    pushPage(ctx, ui::buildLinked(ctx, "profile preview", [p](const ui::PageLinks& l) -> ViewPtr {
      return l.profilePreview ? l.profilePreview(*p) : nullptr;
    }));
  }

  void handleImportFromFile() {
    sc::Container* c = container_;
    std::shared_ptr<bool> alive = alive_;
    rt::spawn(pickAndImport(c, alive), QStringLiteral("custom import from file"));
  }

  QCoro::Task<void> pickAndImport(sc::Container* c, std::shared_ptr<bool> alive) {
    GlobalState* global = c->read(globalStateProvider);
    ProfileFilePicker* picker = c->read(profileFilePickerProvider);
    using Picked = std::optional<ProfileFilePicker::Picked>;
    // The picker runs inside safeRun, so the result is nested: the outer optional is empty when
    // the run gave no value, the inner one when no file was picked.
    std::function<QCoro::Task<Picked>()> pick = [picker]() { return picker->pickFile(); };
    auto picking = global->safeRun<Picked>(std::move(pick));
    const std::optional<Picked> picked = co_await std::move(picking);
    // The page may have been closed while the picker was open, so the flag is tested before
    // runImport uses the state.
    if (!picked || !*picked || !*alive) co_return;
    const QString path = (*picked)->path;
    std::function<QCoro::Task<QByteArray>()> readBytes = (*picked)->readBytes;
    // A picked file may bring its own reader; only without one is it read by path.
    if (!readBytes)
      readBytes = [path]() -> QCoro::Task<QByteArray> {
        // Awaiting the future suspends this coroutine, so the event loop keeps running during the
        // read.
        QFuture<QByteArray> reading = files::readProfileImportFileTask(path);
        const QByteArray bytes = co_await reading;
        co_return bytes;
      };
    auto run = runImport(std::move(readBytes));
    co_await std::move(run);
  }

  void handleImportFromUrl(tk::BuildContext& ctx) {
    sc::Container* c = container_;
    widgets::Dialogs* dialogs = widgets::dialogsOf(*c);
    if (!dialogs) return;
    // The title is fetched before the coroutine starts, so the context need not be kept across the
    // dialog.
    const QString title = textsOf(ctx).importUrl();
    std::shared_ptr<bool> alive = alive_;
    rt::spawn(askUrlAndImport(dialogs, title, c, alive), QStringLiteral("custom import from url"));
  }

  QCoro::Task<void> askUrlAndImport(widgets::Dialogs* dialogs, QString title, sc::Container* c, std::shared_ptr<bool> alive) {
    auto asking = dialogs->showUrlInput(title);
    const std::optional<QString> url = co_await std::move(asking);
    if (!url || !*alive) co_return;
    const QString address = *url;
    // Only the way to fetch is passed on. The download itself starts inside runImport, so it is
    // covered by the busy state and by safeRun.
    auto run = runImport([c, address]() -> QCoro::Task<QByteArray> {
      files::HttpClient* client = c->read(httpClientProvider);
      const QString agent = c->read(globalStateProvider)->subscriptionAgent();
      auto fetch = files::getFileResponseForUrl(*client, address, agent);
      const files::HttpReply reply = co_await std::move(fetch);
      co_return files::decompressUnlabeled(reply.body);
    });
    co_await std::move(run);
  }

  // The shared path of both imports: mark the page busy, read and parse, ask before replacing
  // content, store, then clear the busy mark. The first part uses this, so callers test the alive
  // flag beforehand.
  QCoro::Task<void> runImport(std::function<QCoro::Task<QByteArray>()> readBytes) {
    std::shared_ptr<bool> alive = alive_;
    sc::Container* c = container_;
    const int64_t id = view().profileId;
    setState([this] { importing_ = true; });
    const AppLocalizations& l = textsOf(context());
    const QString title = l.import_();
    GlobalState* global = c->read(globalStateProvider);
    RunOptions options;
    options.title = title;
    options.silence = false;
    // Captures the container, the id and the reader but not this, so reading and parsing can
    // finish after the page has closed.
    std::function<QCoro::Task<CustomProfileImport>()> read = [c, id, readBytes]() -> QCoro::Task<CustomProfileImport> {
      auto bytesTask = readBytes();
      QByteArray bytes = co_await std::move(bytesTask);
      auto parse = c->notifier(profilesActionProvider)->readCustomImport(id, std::move(bytes));
      co_return co_await std::move(parse);
    };
    // A failure is held back until the busy mark is cleared and then thrown again to the caller;
    // otherwise the import button would stay disabled.
    std::exception_ptr failure;
    try {
      auto reading = global->safeRun<CustomProfileImport>(read, options);
      const std::optional<CustomProfileImport> result = co_await std::move(reading);
      if (result && *alive) {
        // An empty profile is filled without a question.
        bool go = isEmpty();
        if (!go) {
          widgets::Dialogs* dialogs = widgets::dialogsOf(*c);
          widgets::MessageOptions ask;
          ask.destructive = true;
          ask.confirmText = l.replace();
          // Without a dialog service go stays false, so content is not replaced unasked.
          if (dialogs) {
            auto asking = dialogs->showMessage(l.importConfigReplaceTip(), ask);
            const std::optional<bool> answer = co_await std::move(asking);
            // A dialog closed without an answer counts as no, and so does a page closed while the
            // question was open.
            go = answer.value_or(false) && *alive;
          }
        }
        if (go) {
          auto store = c->notifier(profilesActionProvider)->importCustomProfile(id, *result);
          co_await std::move(store);
          // The note appears only when sub-rules were left out and the page is still there to show
          // it.
          if (*alive && result->droppedSubRules > 0) {
            QStringList notes{droppedSubRulesNote(l, result->droppedSubRules)};
            if (AppDialogs* dialogs = c->read(appDialogsProvider)) dialogs->showAlert(title, notes.join(QStringLiteral("\n\n")));
          }
        }
      }
    } catch (...) {
      failure = std::current_exception();
    }
    // setState is for a live state only; after dispose there is no busy mark left to clear.
    if (*alive) setState([this] { importing_ = false; });
    if (failure) std::rethrow_exception(failure);
  }

  // Set in initState and used afterwards in place of the context, also in deactivate and dispose.
  sc::Container* container_ = nullptr;
  std::optional<Profile> initial_;
  // Empty until loading has finished; changed_ can become true only when it is set.
  std::optional<PageInputs> baseline_;
  std::vector<sc::Subscription> keep_;
  // Shared with the coroutines, so the flag itself outlives the state and can be tested after
  // dispose.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  bool loaded_ = false, changed_ = false, deleteOnDispose_ = false, discarded_ = false, importing_ = false;
};

}  // namespace

std::unique_ptr<tk::StateBase> CustomProfileView::createState() const { return std::make_unique<PageState>(); }

// A pushed page gets its own profile scope, and the id is copied so that the builder does not
// depend on this view.
ViewPtr MoreSectionsView::build(tk::BuildContext&) const {
  const int64_t id = profileId;
  return mk<ui::ProfileIdProvider>(id, mk<tk::Consumer>([id](tk::BuildContext& ctx, tk::WatchRef& ref) -> ViewPtr {
    const AppLocalizations& l = textsOf(ctx);
    const CustomProfileIssues issues = ref.watch(customProfileIssuesProvider(id));
    const SectionStatus status = sectionStatusOf(ref.watch(profileProvider(id)));
    const int dialers = dialerCountOf(ref.watch(customProfileDataProvider(id)));
    tk::BuildContext* c = &ctx;
    // These rows pass false for active, so an enabled section stays muted here and only issues
    // change the colour. Dialers and NTP can show the error colour; the sniffer and TUN rows
    // cannot.
    tk::Views rows{
        sectionRow(ctx, customGlyphs::dialer(), l.dialerProxy(),
                   statusValue(ctx, dialers == 0 ? l.none() : l.proxiesCount(dialers, QString::number(dialers)), false, !issues.dialers.isEmpty()),
                   [c, id] { pushPage(*c, mk<CustomProxyDialersView>(id)); }),
        sectionRow(ctx, customGlyphs::ntp(), QStringLiteral("NTP"),
                   statusValue(ctx, status.ntp ? l.enabled() : l.disabled(), false, !issues.ntp.isEmpty()),
                   [c, id] { pushPage(*c, linkedProfilePage(*c, "NTP override page", &ui::PageLinks::ntpSettings, id)); }),
        sectionRow(ctx, customGlyphs::sniffer(), l.sniffer(), statusValue(ctx, status.sniffer ? l.enabled() : l.disabled(), false, false),
                   [c, id] { pushPage(*c, linkedProfilePage(*c, "sniffer override page", &ui::PageLinks::snifferSettings, id)); }),
        sectionRow(ctx, customGlyphs::tun(), l.tun(),
                   statusValue(ctx, status.tunKeys == 0 ? l.defaultText() : l.settingsCount(status.tunKeys), false, false),
                   [c, id] { pushPage(*c, linkedProfilePage(*c, "TUN override page", &ui::PageLinks::tunSettings, id)); }),
    };
    auto list = tk::ListView::children(tk::Views{mk<tk::SizedBox>(-1, tessel::BuildContextExtension::contentTopPadding(ctx)),
                                                 mk<tk::Padding>(widgets::pageInsets(ctx), widgets::generateSection(rows)),
                                                 mk<ExitsSection>(id, true)});
    auto scaffold = mk<ui::Scaffold>(list);
    scaffold->title = l.more();
    return scaffold;
  }));
}

}  // namespace ks::views
