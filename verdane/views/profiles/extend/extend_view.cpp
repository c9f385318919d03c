/*
 * Shows one profile's script choice and added rules, and offers to apply them when they differ
 * from what was last applied. The script, exit targets, rules and disabled rule ids are watched
 * together as one set of inputs. The first complete set becomes the baseline, and a successful
 * apply moves it forward. For the current profile the setup is also asked on opening whether its
 * inputs are applied, as the baseline alone cannot tell. Closing the page hands over to the
 * setup's own automatic apply.
 */
#include "verdane/views/profiles/extend/extend_view.h"
#include "platform/base/logger.h"
#include "platform/runtime/runtime.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/sliver_padding.h"
#include "platform/toolkit/widgets/sliver_to_box_adapter.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/controls/button.h"
#include "tessel_ui/overlays/null_status.h"
#include "tessel_ui/theme/context.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/widgets/app_context.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/providers/action_setup.h"
#include "verdane/providers/core_state.h"
#include "verdane/providers/list_profiles.h"
#include "verdane/providers/list_rules.h"
#include "verdane/providers/lists_custom.h"
#include "verdane/providers/lists_stored.h"
#include "verdane/providers/state_global.h"
#include "verdane/ui/page_links.h"
#include "verdane/ui/profile_id_provider.h"
#include "verdane/ui/scaffold.h"
#include "verdane/views/profiles/rules/added_rules.h"
#include "verdane/widgets/list_item.h"
#include "verdane/widgets/preview_choice.h"

namespace ks::views {

using tk::mk;
using tk::ViewPtr;

namespace {
// The profile's own part of the inputs, watched as one selection.
struct OwnInputs {
  std::optional<int64_t> scriptId;
  OrderedMap<QString, QString> exitTargets;
  // Compares by content, so a change to another part of the profile, such as its label, counts as
  // no change for the selection.
  friend bool operator==(const OwnInputs& a, const OwnInputs& b) {
    return a.scriptId == b.scriptId && valueEquals(a.exitTargets, b.exitTargets);
  }
};
}  // namespace

// Gives nothing until both the rules and the disabled ids have a value, so callers never compare a
// half-loaded set. A missing profile does not count as loading: it reads as no script and no exit
// targets.
std::optional<ExtendInputs> watchExtendInputs(tk::WatchRef& ref, int64_t profileId) {
  using Own = OwnInputs;
  const Own own = ref.watch(sc::select(profileProvider(profileId), [](const std::optional<Profile>& p) {
    return p ? Own{p->scriptId, p->exitTargets} : Own{};
  }));
  const auto rules = ref.watch(profileRulesProvider(profileId));
  const auto disabled = ref.watch(profileDisabledRuleIdsProvider(profileId));
  if (!rules.hasValue() || !disabled.hasValue()) return std::nullopt;
  return ExtendInputs{own.scriptId, own.exitTargets, *rules.valueOrNone(), *disabled.valueOrNone()};
}

// A running apply keeps the button whatever else changes. Otherwise the profile must be current
// and its inputs loaded. With a baseline of script 3, choosing 5 shows the button and going back
// to 3 hides it, unless changes were already unapplied on opening.
bool showsApplyNow(bool applying, bool isCurrent, const std::optional<ExtendInputs>& inputs,
                   const std::optional<ExtendInputs>& baseline, bool unappliedOnOpen) {
  if (applying) return true;
  if (!isCurrent || !inputs) return false;
  return unappliedOnOpen || !baseline || !(*inputs == *baseline);
}

// The change is made on the profile as the list holds it at that moment, so its other fields are
// kept. An empty id removes the script.
void setProfileScript(sc::Container& container, int64_t profileId, std::optional<int64_t> scriptId) {
  container.notifier(profilesProvider)->updateProfile(profileId, [scriptId](const Profile& p) {
    Profile next = p;
    next.scriptId = scriptId;
    return next;
  });
}

ViewPtr ScriptContent::build(tk::BuildContext& ctx, tk::WatchRef& ref) const {
  const AppLocalizations& l = widgets::AppContextExtension::appLocalizations(ctx);
  const ui::ProfileIdProvider* scope = ui::ProfileIdProvider::of(ctx);
  // The profile id comes from the provider that the page wraps around its scaffold. Without one
  // there is nothing to edit and the section takes no space.
  if (!scope) return mk<tk::SizedBox>(0, 0);
  const int64_t id = scope->profileId;
  const std::optional<int64_t> scriptId = ref.watch(
      sc::select(profileProvider(id), [](const std::optional<Profile>& p) { return p ? p->scriptId : std::nullopt; }));
  const auto scripts = ref.watch(scriptsProvider);
  QList<Script> list;
  if (scripts.hasValue()) list = *scripts.valueOrNone();
  // The empty choice comes first and stands for no script, so it is there even while the scripts
  // are loading.
  std::vector<std::optional<int64_t>> choices{std::nullopt};
  std::map<int64_t, QString> labels;
  for (const Script& s : list) {
    choices.push_back(s.id);
    labels[s.id] = s.label;
  }
  std::optional<int64_t> shown;
  // A stored id without a matching script is shown as none, for example id 7 when the list has
  // only 3 and 5, or any id before the list has loaded. Only the display changes; the profile
  // keeps its id.
  if (scriptId && labels.count(*scriptId)) shown = scriptId;
  const QString none = l.none();
  std::function<QString(const std::optional<int64_t>&)> text = [labels, none](const std::optional<int64_t>& v) {
    if (!v) return none;
    auto it = labels.find(*v);
    return it == labels.end() ? none : it->second;
  };
  // The callback runs long after this build, so it holds the container and not the watch
  // reference.
  sc::Container* container = &ref.container();
  std::function<void(const std::optional<int64_t>&)> onChanged = [container, id](const std::optional<int64_t>& v) {
    setProfileScript(*container, id, v);
  };
  std::set<std::optional<int64_t>> starts;
  // Index 1 is the first real script and exists only when the list is not empty.
  if (choices.size() > 1) starts.insert(choices[1]);
  auto choice = widgets::ListItem::options<std::optional<int64_t>>(mk<tk::Text>(l.extendScript()), choices, shown, text,
                                                                     onChanged, starts);
  auto open = widgets::ListItem::open(mk<tk::Text>(l.goToConfigureScript()), [](tk::BuildContext& c) -> ViewPtr {
    return ui::buildLinked(c, "scripts", [](const ui::PageLinks& links) { return links.scripts ? links.scripts() : nullptr; });
  });
  return widgets::generateSection(tk::Views{choice, open}, l.script());
}

namespace {

class ExtendViewState : public tk::State<ExtendView> {
 public:
  void initState() override {
    container_ = tk::ProviderScope::containerOf(context());
    if (!container_) return;
    setup_ = container_->notifier(setupActionProvider);
    // Keeps the profile's parsed configuration while the page is open; changes need no action.
    keep_ = container_->listen(clashConfigProvider(view().profileId), [](const auto&, const auto&) {});
    // Other profiles skip the question, since showsApplyNow hides the button for them anyway.
    if (container_->read(currentProfileIdProvider) == view().profileId)
      rt::spawn(checkUnappliedOnOpen(), QStringLiteral("extend page check"));
  }

  void dispose() override {
    // Expires the token before the rest is released, so a check or apply still running will not
    // touch this state.
    alive_.reset();
    keep_ = {};
    if (setup_) setup_->autoApplyProfile();
  }

  ViewPtr build(tk::BuildContext& ctx) override {
    return mk<tk::Consumer>([this](tk::BuildContext& c, tk::WatchRef& ref) -> ViewPtr { return page(c, ref); });
  }

 private:
  ViewPtr page(tk::BuildContext& ctx, tk::WatchRef& ref) {
    const AppLocalizations& l = widgets::AppContextExtension::appLocalizations(ctx);
    const int64_t id = view().profileId;
    const std::optional<ExtendInputs> inputs = watchExtendInputs(ref, id);
    // Filled by the first build that has complete inputs and left alone by later builds; replacing
    // it each time would make every change look applied.
    if (inputs && !baseline_) baseline_ = inputs;
    const bool isCurrent = ref.watch(currentProfileIdProvider) == id;
    const double inset = tessel::BuildContextExtension::listInsets(ctx).page;

    auto content = mk<tk::CustomScrollView>(tk::Views{
        mk<tk::SliverPadding>(tk::EdgeInsets::only(inset, tessel::BuildContextExtension::sectionsTopPadding(ctx), inset, 0),
                              mk<tk::SliverToBoxAdapter>(mk<ScriptContent>())),
        mk<AddedRulesContent>(),
        mk<tk::SliverToBoxAdapter>(mk<tk::SizedBox>(-1, tessel::BuildContextExtension::bottomInset(ctx) + 16))});
    auto switcher = mk<tessel::NullStatusSwitcher>(content);
    switcher->loading = !inputs;

    auto scaffold = mk<ui::Scaffold>(switcher);
    scaffold->title = l.extend();
    scaffold->isLoading = applying_;
    if (showsApplyNow(applying_, isCurrent, inputs, baseline_, unapplied_)) {
      tk::Fn<void()> press;
      // While applying, the button stays visible without a handler, so a second apply cannot be
      // started from it. The handler carries the inputs of this build, which become the baseline
      // if the apply succeeds.
      if (!applying_ && inputs) press = [this, in = *inputs] { rt::spawn(applyNow(in), QStringLiteral("apply now")); };
      scaffold->actionWidgets = {mk<tessel::FilledButton>(mk<tk::Text>(l.applyNow()), press)};
    }
    return mk<ui::ProfileIdProvider>(id, scaffold);
  }

  // Started only after setup_ has been set. It can only raise the mark; a successful apply clears
  // it.
  QCoro::Task<void> checkUnappliedOnOpen() {
    std::weak_ptr<int> alive = alive_;
    auto asking = setup_->inputsApplied();
    const bool applied = co_await std::move(asking);
    if (applied || alive.expired() || !mounted()) co_return;
    setState([this] { unapplied_ = true; });
  }

  // Keeps the inputs from the moment of the press. If script 3 is being applied and the user picks
  // 5 meanwhile, the baseline becomes 3 and the button stays for the newer change.
  QCoro::Task<void> applyNow(ExtendInputs inputs) {
    std::weak_ptr<int> alive = alive_;
    setState([this] { applying_ = true; });
    GlobalState* global = container_->read(globalStateProvider);
    auto setup = setup_;
    std::function<QCoro::Task<bool>()> op = [setup]() { return setup->applyProfile(); };
    // The mark stays at least 600 ms, so a quick apply still reads as one.
    auto applying = global->safeRun<bool>(std::move(op));
    // The duration is a parameter and not a capture, because a coroutine's captures live in the
    // lambda object and not in its frame. The task starts when called, so it runs beside the
    // apply: one of 200 ms ends after 600, one of 900 ms after 900.
    auto least = [](rt::Millis ms) -> QCoro::Task<void> { co_await rt::sleep(ms); };
    auto waiting = least(rt::Millis(600));
    std::exception_ptr failure;
    std::optional<bool> result;
    // A failure is stored instead of leaving at once, so the shortest wait and the reset of the
    // mark still happen. It is rethrown at the end, as co_await is not allowed inside a catch
    // block.
    try {
      result = co_await std::move(applying);
    } catch (...) {
      failure = std::current_exception();
    }
    co_await std::move(waiting);
    if (alive.expired() || !mounted()) {
      if (failure) std::rethrow_exception(failure);
      co_return;
    }
    // An empty result and a false one both leave the baseline and the unapplied mark alone, so the
    // button remains for another try.
    if (result && *result) {
      baseline_ = inputs;
      unapplied_ = false;
      container_->read(appDialogsProvider)->showBanner(currentAppLocalizations().applied(), BannerLevel::success);
    }
    setState([this] { applying_ = false; });
    if (failure) std::rethrow_exception(failure);
  }

  sc::Container* container_ = nullptr;
  std::shared_ptr<SetupAction> setup_;
  // Holding the subscription is what keeps the configuration in use; dispose() lets it go by
  // assigning an empty one.
  sc::Subscription keep_;
  std::optional<ExtendInputs> baseline_;
  bool unapplied_ = false, applying_ = false;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace

std::unique_ptr<tk::StateBase> ExtendView::createState() const { return std::make_unique<ExtendViewState>(); }

}  // namespace ks::views
