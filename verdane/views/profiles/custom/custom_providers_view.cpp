/*
 * Lists the proxy providers and rule sets a custom profile refers to, and edits the options of one
 * proxy provider in a nested sheet. The list is rebuilt from watched providers; a name missing
 * from the profile's data gets an error row. Tapping a valid proxy row opens a sheet whose scope
 * holds its own draft of the options. Edits in the sheet change that draft alone; saving writes it
 * into the profile's overrides and then leaves the sheet. Work that may finish after a widget is
 * gone checks a shared flag that dispose clears.
 */
#include "verdane/views/profiles/custom/custom_providers_view.h"

#include "platform/base/background.h"
#include "platform/runtime/runtime.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/sliver_to_box_adapter.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/controls/button.h"
#include "tessel_ui/controls/decoration_list_item.h"
#include "tessel_ui/controls/switch.h"
#include "tessel_ui/controls/animated_entries.h"
#include "tessel_ui/controls/tooltip.h"
#include "platform/toolkit/widgets/keyed_subtree.h"
#include "tessel_ui/overlays/common_button.h"
#include "verdane/widgets/dialogs.h"
#include "tessel_ui/overlays/null_status.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/text_style.h"
#include "verdane/common/input_limits/input_limits.h"
#include "verdane/features/form/quick_edit.h"
#include "verdane/features/form/form_row.h"
#include "verdane/features/form/list_editor_glyphs.h"
#include "verdane/features/form/nested_form_sheet.h"
#include "verdane/features/form/pick_in_sheet.h"
#include "verdane/features/form/selection_sheet.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/models/app/model_utils.h"
#include "verdane/providers/action_providers.h"
#include "verdane/providers/custom_data.h"
#include "verdane/providers/list_profiles.h"
#include "verdane/providers/lists_stored.h"
#include "verdane/providers/setup_inputs.h"
#include "verdane/ui/nested_sheets.h"
#include "verdane/ui/scaffold.h"
#include "verdane/views/profiles/custom/custom_pieces.h"
#include "verdane/views/profiles/custom/group_options.h"
#include "verdane/views/profiles/custom/members_sliver.h"
#include "verdane/widgets/app_context.h"
#include "verdane/widgets/glyphs.h"
#include "verdane/widgets/preview_choice.h"
#include "verdane/widgets/small_shared.h"

#include <QFuture>
#include <QHash>
#include <any>
#include <map>
#include <qcoro/qcorofuture.h>

namespace ks::views {

using tk::mk;
using tk::ViewPtr;
namespace cx = tessel::BuildContextExtension;

namespace {

// One line, cut with an ellipsis, the whole name in a tooltip: always, or (`whenCut`) only when
// the name is cut.
ViewPtr nameText(const QString& name, bool whenCut = false) {
  auto t = mk<tk::Text>(name);
  t->maxLines = 1;
  t->overflow = tk::TextOverflow::ellipsis;
  if (whenCut) return mk<tessel::TooltipText>(t);
  return mk<tessel::Tooltip>(name, t);
}

// Opens the options sheet on a draft. The draft starts from the options stored under this name in
// the profile's overrides, or from default options when the profile or the entry is absent. The
// override handed to the sheet gives its scope its own value, so the profile stays as it was until
// onSave runs.
void editProvider(tk::BuildContext& ctx, sc::Container* c, int64_t profileId, const QString& name) {
  const std::optional<Profile> p = c->read(profileProvider(profileId));
  ProxyProviderOptions options;
  if (p)
    if (const ProxyProviderOptions* o = p->overrides.proxyProviders.find(name)) options = *o;
  // Must be called with the sheet's own container: the draft lives in the override there, and
  // reading through `c` would miss the edits.
  auto onSave = [profileId, name](sc::Container& scope) {
    const ProxyProviderOptions edited = scope.read(proxyProviderOptionsProvider);
    // The update starts from the profile as it is at save time, not from the copy read when the
    // sheet opened, so changes made to other parts of it meanwhile are kept.
    scope.notifier(profilesProvider)->updateProfile(profileId, [name, edited](const Profile& profile) {
      Profile out = profile;
      out.overrides = withProviderOptions(profile.overrides, name, edited);
      return out;
    });
  };
  features::showNestedFormSheet<ProxyProviderOptions>(
      ctx, [](sc::Container& s) { return s.read(proxyProviderOptionsProvider); },
      [name, onSave](tk::BuildContext&) -> ViewPtr { return mk<ProxyProviderOptionsView>(name, onSave); },
      {sc::overrideWithValue(proxyProviderOptionsProvider, options)}, profileId);
}

// The rule set's row: when its cached file was last written, looked up off the UI thread and
// again only for another provider.
class RuleProviderRow : public tk::StatefulView {
 public:
  RuleProviderRow(QString name, std::optional<ClashProvider> provider, bool invalid)
      : name(std::move(name)), provider(std::move(provider)), invalid(invalid) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  QString name;
  // Empty while the provider list has no value yet or holds no entry with this label; the row then
  // shows no time.
  std::optional<ClashProvider> provider;
  bool invalid;
};

// Each lookup takes a serial number, and its answer is used only if that number is still the
// latest and the row still exists. For example, if the provider changes while lookup 1 is running,
// lookup 2 starts and the late answer of 1 is dropped.
class RuleProviderRowState : public tk::State<RuleProviderRow> {
 public:
  void initState() override { lookUp(); }
  // The parent makes a new row view on each rebuild, so the providers are compared by value. An
  // equal provider keeps the time already shown and causes no new file access.
  void didUpdateView(const tk::View& old) override {
    if (!valueEquals(static_cast<const RuleProviderRow&>(old).provider, view().provider)) lookUp();
  }
  void dispose() override { *alive_ = false; }
  ViewPtr build(tk::BuildContext& ctx) override {
    const AppLocalizations& l = textsOf(ctx);
    auto item = mk<tessel::DecorationListItem>(nameText(view().name, true));
    if (lastModified_) item->subtitle = mk<widgets::LastUpdateTimeText>(lastModified_);
    if (view().invalid) item->trailing = widgets::infoMessageButton(l.invalidRuleSet(view().name));
    item->error = view().invalid;
    return item;
  }

 private:
  // Shows no time while the lookup is pending; only the newest lookup's answer is shown.
  void lookUp() {
    lastModified_.reset();
    // Counted up even when there is no provider, so that a lookup still pending for the former
    // provider cannot bring its time back.
    ++lookups_;
    if (view().provider) rt::spawn(lookUpTask(lookups_, ClashProvidersAction::sourcePath(*view().provider)), QStringLiteral("rule set file time"));
  }
  // The path is taken by value because the coroutine and the background job both need it after the
  // caller has returned.
  QCoro::Task<void> lookUpTask(int serial, QString path) {
    // A local copy keeps the flag itself alive across the wait, when the state may already be
    // destroyed.
    const std::shared_ptr<bool> alive = alive_;
    QFuture<std::optional<FileInfo>> looking = runInBackground([path] { return getFileInfoSync(path); });
    const std::optional<FileInfo> info = co_await looking;
    // The flag has to be tested first: `lookups_` is a member and may be read only while the state
    // exists. A file without info or without a modification time leaves the row without a
    // subtitle.
    if (!*alive || serial != lookups_ || !info || !info->lastModified) co_return;
    setState([&] { lastModified_ = info->lastModified; });
  }
  std::optional<QDateTime> lastModified_;
  int lookups_ = 0;
  // Shared with the running lookups, which may outlive this object; dispose sets it to false.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

std::unique_ptr<tk::StateBase> RuleProviderRow::createState() const { return std::make_unique<RuleProviderRowState>(); }

}  // namespace

// Joins the referenced names with three sources: the profile's data decides whether a name is
// valid, the profiles give the update time of a proxy provider, and the stored providers give the
// file of a rule set. All are watched, so a change in one of them rebuilds both sections.
ViewPtr CustomProvidersView::build(tk::BuildContext&) const {
  const int64_t id = profileId;
  return mk<tk::Consumer>([id](tk::BuildContext& ctx, tk::WatchRef& ref) -> ViewPtr {
    const AppLocalizations& l = textsOf(ctx);
    const ReferencedProviders referenced = ref.watch(customReferencedProvidersProvider(id));
    const std::optional<CustomProfileData> data = ref.watch(customProfileDataProvider(id));
    // Each provider name finds the profile the provider list gives it.
    const QList<Profile> profiles = ref.watch(profilesProvider);
    // Indexed by id first, because profileProvidersOf yields only a name and an id for each
    // provider. If a name came up twice, the later entry would replace the earlier one in the map
    // below.
    QHash<int64_t, Profile> byId;
    for (const Profile& p : profiles) byId.insert(p.id, p);
    QMap<QString, Profile> byLabel;
    for (const auto& [name, profileId] : profileProvidersOf(profiles)) byLabel.insert(name, byId.value(profileId));
    QMap<QString, ClashProvider> rulesByLabel;
    // Without a value the map stays empty and the rule rows appear without times; once the
    // providers arrive, the rows get them through didUpdateView and start their lookups.
    if (const auto rules = ref.watch(clashProvidersProvider).valueOrNone())
      for (const ClashProvider& r : *rules) rulesByLabel.insert(r.label, r);
    // The tap handlers keep these plain pointers and own neither object, so the container and the
    // context must outlive the rows.
    sc::Container* c = &ref.container();
    tk::BuildContext* cc = &ctx;

    tk::Views proxies;
    for (const QString& name : referenced.proxy) {
      // While the profile's data is not there yet, no name counts as invalid, which avoids marking
      // every row as an error during loading.
      const bool invalid = data && !data->proxyProviders.contains(name);
      const std::optional<Profile> p = byLabel.contains(name) ? std::optional<Profile>(byLabel.value(name)) : std::nullopt;
      auto item = mk<tessel::DecorationListItem>(nameText(name));
      if (!invalid && p && p->lastUpdateDate) item->subtitle = mk<widgets::LastUpdateTimeText>(p->lastUpdateDate);
      if (invalid) {
        // An invalid name gets the explanation in place of the edit button and no tap handler, so
        // its options cannot be opened from here.
        item->trailing = widgets::infoMessageButton(l.invalidProxyProvider(name));
      } else {
        auto edit = mk<tessel::IconButton>(mk<tessel::GlyphIcon>(features::ListEditorGlyphs::edit()),
                                           [cc, c, id, name] { editProvider(*cc, c, id, name); });
        edit->tooltip = l.edit();
        item->trailing = edit;
        item->onTap = [cc, c, id, name] { editProvider(*cc, c, id, name); };
      }
      item->error = invalid;
      proxies.push_back(item);
    }
    tk::Views rules;
    for (const QString& name : referenced.rule) {
      // Validity comes from the profile's data, not from `rulesByLabel`: a rule set can be valid
      // and still have no stored provider, and then it is only missing its time.
      const bool invalid = data && !data->ruleProviders.contains(name);
      std::optional<ClashProvider> provider;
      if (rulesByLabel.contains(name)) provider = rulesByLabel.value(name);
      rules.push_back(mk<RuleProviderRow>(name, provider, invalid));
    }
    const tk::EdgeInsets insets = widgets::pageInsets(ctx);
    auto list = tk::ListView::children({mk<tk::SizedBox>(-1, cx::sectionsTopPadding(ctx)),
                                        mk<tk::Padding>(insets, widgets::generateSection(proxies, l.proxies())),
                                        mk<tk::Padding>(insets, widgets::generateSection(rules, l.rules())),
                                        mk<tk::SizedBox>(-1, cx::bottomInset(ctx) + 16)});
    auto switcher = mk<tessel::NullStatusSwitcher>(list);
    // The empty state needs both lists to be empty; one rule set alone is enough to show the list.
    switcher->empty = referenced.proxy.isEmpty() && referenced.rule.isEmpty();
    auto empty = mk<tessel::NullStatus>(widgets::NullStatusIllustration::of(widgets::NullStatusIllustration::Kind::proxies));
    empty->label = l.nullTip(l.providers());
    switcher->emptyStatus = empty;
    auto scaffold = mk<ui::Scaffold>(switcher);
    scaffold->title = l.providers();
    return scaffold;
  });
}

// ---- options page ----

namespace {

// Edits the draft held by the sheet's scope. Which rows are visible is kept apart from the draft
// in `shown_`: emptying a text field clears the value but leaves the row in place, and only the
// remove button takes the row away.
class OptionsState : public tk::State<ProxyProviderOptionsView> {
 public:
  // Can run more than once, so the container check lets only the first run through. A second run
  // would recompute `shown_` from the draft and lose rows that were added but not yet filled in.
  void didChangeDependencies() override {
    if (container_) return;
    container_ = tk::ProviderScope::containerOf(context());
    shown_ = providerOptionsShownIn(container_->read(proxyProviderOptionsProvider));
    auto alive = alive_;
    // Gives the sheet the same save as the page's action. The flag makes the callback do nothing
    // if the sheet calls it after this state was disposed.
    features::NestedFormSheet::bindSave(context(), [this, alive]() -> QCoro::Task<void> {
      if (*alive) handleSave();
      co_return;
    });
  }
  void dispose() override { *alive_ = false; }

  ViewPtr build(tk::BuildContext&) override {
    return mk<tk::Consumer>([this](tk::BuildContext& ctx, tk::WatchRef& ref) -> ViewPtr {
      const AppLocalizations& l = textsOf(ctx);
      const ProxyProviderOptions o = ref.watch(proxyProviderOptionsProvider);
      tk::Views rows;
      QList<ProviderOption> addable;
      // Each option goes either to the rows or to the addable ones. Rows follow the order of
      // allProviderOptions(), not the order in which they were added. The key ties a row's state,
      // such as typed text, to its option; without it, removing a row could leave that text with
      // its neighbour.
      for (ProviderOption opt : allProviderOptions()) {
        if (shown_.contains(opt)) rows.push_back(mk<tk::KeyedSubtree>(tk::valueKey(int(opt)), optionRow(ctx, l, opt, o)));
        else addable << opt;
      }
      tk::BuildContext* c = &ctx;
      // The add row disappears once every option is shown. Its text key cannot clash with the
      // integer keys of the option rows.
      if (!addable.isEmpty()) {
        tk::TextStyle primary = tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::body);
        primary.color = cx::colorScheme(ctx).primary;
        auto open = [this, c, addable] { rt::spawn(addOptions(*c, addable), QStringLiteral("add provider options")); };
        auto add = mk<features::FormRow>(l.addSettingEntry());
        add->titleStyle = primary;
        add->leading = mk<tessel::EntryButton>(true, l.add(), open);
        add->onPressed = open;
        rows.push_back(mk<tk::KeyedSubtree>(tk::valueKey(QStringLiteral("add")), add));
      }
      const tk::EdgeInsets insets = widgets::pageInsets(ctx);
      auto scroll = mk<tk::CustomScrollView>(
          tk::Views{mk<tk::SliverToBoxAdapter>(mk<tk::SizedBox>(-1, cx::contentTopPadding(ctx))), mk<ProxyProviderFiltersSliver>(),
                    mk<tk::SliverToBoxAdapter>(mk<tk::Padding>(insets, tessel::generateAnimatedSection(rows, l.options()))),
                    mk<tk::SliverToBoxAdapter>(mk<tk::SizedBox>(-1, cx::bottomInset(ctx) + 20))});
      auto scaffold = mk<ui::Scaffold>(scroll);
      scaffold->title = view().name;
      scaffold->actions = {features::customSaveAction(ctx, [this] { handleSave(); })};
      return scaffold;
    });
  }

 private:
  // Reads the draft, edits a copy and sets it back; the Consumer in build watches the same
  // provider and so sees the result. Every edit made in this class goes through here.
  void update(const std::function<ProxyProviderOptions(ProxyProviderOptions)>& edit) {
    container_->notifier(proxyProviderOptionsProvider)->setValue(edit(container_->read(proxyProviderOptionsProvider)));
  }

  // The order matters: onSave reads the draft from the sheet's scope, so it has to run before the
  // sheet is left.
  void handleSave() {
    view().onSave(*container_);
    features::NestedFormSheet::leave(context());
  }

  // Builds one row: `trailing` is the control for the value and `press` the action of tapping the
  // row. Text and number rows leave `press` empty, since their field takes the input itself.
  ViewPtr optionRow(tk::BuildContext& ctx, const AppLocalizations& l, ProviderOption opt, const ProxyProviderOptions& o) {
    const QString label = providerOptionLabel(l, opt);
    ViewPtr trailing;
    tk::Fn<void()> press;
    // An empty field is stored as no value, not as an empty string, so clearing the url makes it
    // unset again.
    auto text = [this, &l](std::optional<QString> value, int limit, tk::TextInputType kind,
                           std::function<void(ProxyProviderOptions&, std::optional<QString>)> set) {
      auto f = mk<features::FormRowTextField>();
      f->initialText = value.value_or(QString());
      f->hintText = l.optional();
      f->keyboardType = kind;
      f->inputFormatters = TextInputLimits::limit(limit);
      f->autocorrect = false;
      f->onChanged = [this, set](const QString& t) {
        update([&](ProxyProviderOptions x) { set(x, t.isEmpty() ? std::nullopt : std::optional<QString>(t)); return x; });
      };
      return ViewPtr(f);
    };
    // The unit is only a label and nothing is converted: 300 typed beside "s" is stored as 300. An
    // empty field fails to parse and is stored as no value.
    auto number = [this, &l](std::optional<int64_t> value, const QString& unit,
                             std::function<void(ProxyProviderOptions&, std::optional<int64_t>)> set) {
      auto f = mk<features::FormRowTextField>();
      f->initialText = value ? QString::number(*value) : QString();
      f->hintText = l.optional();
      f->keyboardType = tk::TextInputType::number;
      f->inputFormatters = TextInputLimits::digitsOnly(10);
      f->onChanged = [this, set](const QString& t) {
        bool ok = false;
        const qlonglong n = t.toLongLong(&ok);
        update([&](ProxyProviderOptions x) { set(x, ok ? std::optional<int64_t>(n) : std::nullopt); return x; });
      };
      auto row = mk<tk::Row>(tk::Views{tk::Flexible(f), mk<tk::SizedBox>(4, -1), mk<tk::Text>(unit)});
      row->mainAxisSize = tk::MainAxisSize::min;
      return ViewPtr(row);
    };
    // The switch and the row tap do the same thing: they write the opposite of the value read at
    // build time, and the argument the switch passes is ignored. With lazy off, `on` is false and
    // either tap writes true; the rebuild then makes handlers that write false.
    auto toggle = [this, &label, &o, opt](std::function<void(ProxyProviderOptions&, bool)> set) {
      const bool on = providerSwitchValue(o, opt);
      auto sw = mk<tessel::Switch>(on);
      sw->semanticLabel = label;
      sw->onChanged = [this, set, on](bool) { update([&](ProxyProviderOptions x) { set(x, !on); return x; }); };
      return std::pair<ViewPtr, tk::Fn<void()>>{sw, [this, set, on] { update([&](ProxyProviderOptions x) { set(x, !on); return x; }); }};
    };
    tk::BuildContext* c = &ctx;
    switch (opt) {
      case ProviderOption::url:
        trailing = text(o.healthCheck.url, 2048, tk::TextInputType::url, [](auto& x, auto v) { x.healthCheck.url = v; });
        break;
      case ProviderOption::expectedStatus:
        trailing = text(o.healthCheck.expectedStatus, 128, tk::TextInputType::text, [](auto& x, auto v) { x.healthCheck.expectedStatus = v; });
        break;
      case ProviderOption::additionalPrefix:
        trailing = text(o.proxyOverride.additionalPrefix, 255, tk::TextInputType::text,
                        [](auto& x, auto v) { x.proxyOverride.additionalPrefix = v; });
        break;
      case ProviderOption::additionalSuffix:
        trailing = text(o.proxyOverride.additionalSuffix, 255, tk::TextInputType::text,
                        [](auto& x, auto v) { x.proxyOverride.additionalSuffix = v; });
        break;
      case ProviderOption::interval: trailing = number(o.healthCheck.interval, "s", [](auto& x, auto v) { x.healthCheck.interval = v; }); break;
      case ProviderOption::timeout: trailing = number(o.healthCheck.timeout, "ms", [](auto& x, auto v) { x.healthCheck.timeout = v; }); break;
      case ProviderOption::lazy: std::tie(trailing, press) = toggle([](auto& x, bool v) { x.healthCheck.lazy = v; }); break;
      case ProviderOption::udp: std::tie(trailing, press) = toggle([](auto& x, bool v) { x.proxyOverride.udp = v; }); break;
      case ProviderOption::skipCertVerify:
        std::tie(trailing, press) = toggle([](auto& x, bool v) { x.proxyOverride.skipCertVerify = v; });
        break;
      case ProviderOption::ipVersion:
        // An unset version is displayed as dual, while the draft keeps it unset until the user
        // picks one.
        trailing = valueWithChevron(ctx, enumWire(o.proxyOverride.ipVersion.value_or(IpVersion::dual)));
        press = [this, c] { rt::spawn(pickIpVersion(*c), QStringLiteral("pick an ip version")); };
        break;
    }
    auto row = mk<features::FormRow>(label, trailing);
    // Both steps are needed. Hiding the row alone would leave its value in the draft to be saved,
    // and changing the draft alone would leave the row on the page. After the removal the option
    // is offered for adding again.
    row->leading = mk<tessel::EntryButton>(false, l.remove(), [this, opt] {
      update([opt](ProxyProviderOptions x) { return providerOptionClear(std::move(x), opt); });
      setState([&] { shown_.removeAll(opt); });
    });
    row->onPressed = press;
    return row;
  }

  // Uses `ctx` only before the wait, as the page may be gone when the choice arrives.
  QCoro::Task<void> pickIpVersion(tk::BuildContext& ctx) {
    auto alive = alive_;
    features::SelectionSheet<IpVersion> sheet;
    sheet.title = textsOf(ctx).ipVersion();
    sheet.sections = {{std::nullopt, {IpVersion::dual, IpVersion::ipv4, IpVersion::ipv6, IpVersion::ipv4Prefer, IpVersion::ipv6Prefer}, {}}};
    sheet.itemLabel = [](const IpVersion& v) { return enumWire(v); };
    sheet.selectedOf = [](tk::WatchRef& ref) -> std::optional<IpVersion> {
      // Falls back to dual just as the row does, so the sheet marks the same version that the row
      // displays.
      return ref.watch(proxyProviderOptionsProvider).proxyOverride.ipVersion.value_or(IpVersion::dual);
    };
    auto picking = features::pickOneInSheet(ctx, std::move(sheet));
    const std::optional<IpVersion> v = co_await std::move(picking);
    // Has to come before update, which reaches the draft through a member. Closing the sheet
    // without a choice gives no value and leaves the draft unchanged; choosing dual stores it
    // explicitly.
    if (!*alive) co_return;
    if (v) update([v = *v](ProxyProviderOptions x) { x.proxyOverride.ipVersion = v; return x; });
  }

  // The sheet calls back with a chosen option, which first gets its starting value in the draft
  // and then its row. `addable` is a copy, so the offered options stay those of the build that
  // opened the sheet.
  QCoro::Task<void> addOptions(tk::BuildContext& ctx, QList<ProviderOption> addable) {
    const AppLocalizations* lp = &textsOf(ctx);
    auto alive = alive_;
    auto open = features::addInSheet<ProviderOption>(
        ctx, lp->addSettingEntry(), addable, [lp](const ProviderOption& o) { return providerOptionSection(*lp, o); },
        [lp](const ProviderOption& o) { return providerOptionLabel(*lp, o); },
        [this, alive](const ProviderOption& o) {
          // The callback holds `this`, so it must not touch the draft or the rows once the state
          // is disposed.
          if (!*alive) return;
          update([o](ProxyProviderOptions x) { return providerOptionReset(std::move(x), o); });
          setState([&] {
            // Keeps each option in the list at most once, even if the same one is reported twice.
            if (!shown_.contains(o)) shown_ << o;
          });
        });
    co_await std::move(open);
  }

  // Not owned; set on the first didChangeDependencies and used by update and handleSave, which
  // therefore must not run earlier.
  sc::Container* container_ = nullptr;
  // Filled once from the draft and afterwards changed only by adding and removing, inside setState
  // so that the page rebuilds.
  QList<ProviderOption> shown_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

std::unique_ptr<tk::StateBase> ProxyProviderOptionsView::createState() const { return std::make_unique<OptionsState>(); }

}  // namespace ks::views
