/*
 * Shows the custom proxies as a selectable list and turns row actions, deletion and bulk text
 * edits into calls on customProxiesProvider. The state follows that provider in two ways: build
 * watches it to draw, while a listener records the first list, the latest one and the names seen.
 * Each build derives the visible rows and the live selection anew, and the row builder and delete
 * action work from those results. The delete and quick-edit coroutines keep a copy of the shared
 * `alive_` flag and test it after an await before they use the state. On dispose the first and
 * latest lists are compared, and a difference starts the re-apply.
 */
#include "verdane/views/profiles/proxies/custom_proxies_view.h"
#include "tessel_ui/controls/tonal_button.h"
#include "verdane/features/form/list_editor_glyphs.h"

#include "platform/base/logger.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/controls/checkbox.h"
#include "tessel_ui/controls/decoration_list_item.h"
#include "tessel_ui/controls/emoji_text.h"
#include "tessel_ui/theme/context.h"
#include "verdane/common/storage/ids.h"
#include "verdane/core/controller.h"
#include "verdane/core/core_provider.h"
#include "verdane/core/desktop/launchers.h"
#include "verdane/features/form/custom_issues.h"
#include "verdane/features/form/list_editor.h"
#include "verdane/features/form/nested_form_sheet.h"
#include "verdane/features/form/quick_edit.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/l10n/l10n.h"
#include "verdane/providers/action_profiles.h"
#include "verdane/providers/action_providers.h"
#include "verdane/providers/core_state.h"
#include "verdane/providers/custom_data.h"
#include "verdane/providers/lists_custom.h"
#include "verdane/providers/services.h"
#include "verdane/views/profiles/proxies/custom_proxy_editor.h"
#include "verdane/views/profiles/proxies/share_link_edit.h"
#include "verdane/widgets/app_context.h"
#include "verdane/widgets/dialogs.h"
#include "verdane/widgets/pop_guard.h"

namespace ks::views {

namespace {

// What a re-apply depends on: the empty options the form remembers do not reach the core.
QList<CustomProxy> applied(const std::optional<QList<CustomProxy>>& proxies) {
  // An unset list and an empty one both come out empty and so compare equal. Each proxy is copied
  // before its empty options are cleared, which leaves the caller's list as it was.
  QList<CustomProxy> out;
  if (!proxies) return out;
  for (CustomProxy p : *proxies) {
    p.emptyOptions = {};
    out.append(std::move(p));
  }
  return out;
}

}  // namespace

CustomProxy newCustomProxy() {
  CustomProxy p;
  p.id = -1;
  p.definition = Json{{"name", ""}, {"type", "ss"}};
  return p;
}

void openCustomProxyEditor(tk::BuildContext& ctx, std::optional<CustomProxy> proxy) {
  const CustomProxy start = proxy ? *proxy : newCustomProxy();
  // The editor works on customProxyProvider, overridden with the start value, and the first
  // callback reads the edited proxy back from it. The returned result is dropped, so this function
  // neither waits for the sheet nor stores anything itself.
  auto shown = features::showNestedFormSheet<CustomProxy>(
      ctx, [](sc::Container& c) { return c.read(customProxyProvider); },
      [](tk::BuildContext&) -> tk::ViewPtr { return tk::mk<EditCustomProxyView>(); }, {sc::overrideWithValue(customProxyProvider, start)});
  (void)shown;
}

tk::ViewPtr CustomProxyRow::build(tk::BuildContext& ctx) const {
  // The members are copied into locals because the closure below captures by value. Naming a
  // member inside it would capture `this` instead, and the closure may outlive this view.
  const int64_t id = proxy.id;
  const QString name = proxy.name().isEmpty() ? QStringLiteral("-") : proxy.name();
  const QString type = proxy.type();
  const bool isSelected = selected, mode = selecting;
  const tk::Fn<void()> toggle = onToggle, edit = onEdit;
  // The issues are watched inside the row, so they can change without the page rebuilding it. That
  // is why the page's row cache doesn't compare them.
  return tk::mk<tk::Consumer>([=](tk::BuildContext&, tk::WatchRef& ref) -> tk::ViewPtr {
    const QList<CustomIssue> issues =
        ref.watch(sc::select(customProxyListIssuesProvider, [id](const OrderedMap<int64_t, QList<CustomIssue>>& all) { return all.value(id); }));
    auto title = tk::mk<tessel::EmojiText>(name);
    title->maxLines = 1;
    title->overflow = tk::TextOverflow::ellipsis;
    auto subtitle = tk::mk<tk::Text>(type);
    subtitle->maxLines = 1;
    subtitle->overflow = tk::TextOverflow::ellipsis;
    auto row = tk::mk<tessel::DecorationListItem>(title);
    row->subtitle = subtitle;
    // The box's new value is ignored: the owner of the selection flips its own set, and the box
    // shows the result at the next build.
    auto box = tk::mk<tessel::Checkbox>(isSelected, [toggle](bool) {
      if (toggle) toggle();
    });
    box->enabled = true;
    tk::Views trailing;
    if (!issues.isEmpty()) trailing.push_back(tk::mk<features::CustomIssueButton>(issues));
    trailing.push_back(box);
    auto end = tk::mk<tk::Row>(trailing);
    end->mainAxisSize = tk::MainAxisSize::min;
    end->crossAxisAlignment = tk::CrossAxisAlignment::center;
    row->trailing = end;
    row->selected = isSelected;
    row->error = !issues.isEmpty();
    row->separated = true;
    // `mode` is fixed when the row is built, so rows must be rebuilt when selecting starts or
    // ends. Otherwise a tap would still open the editor while others are being selected.
    row->onTap = [mode, toggle, edit] {
      if (mode) {
        if (toggle) toggle();
      } else if (edit) {
        edit();
      }
    };
    tk::SemanticsConfiguration sem;
    sem.label = name + QStringLiteral(", ") + type;
    sem.isChecked = isSelected;
    sem.isButton = true;
    return tk::mk<tk::Semantics>(sem, row);
  });
}

namespace {

class CustomProxiesViewState : public tk::State<CustomProxiesView> {
 public:
  void didChangeDependencies() override {
    // This method can run more than once, and a second setup would replace the subscription and
    // the controllers. If no container was found, the next call tries again.
    if (container_) return;
    container_ = tk::ProviderScope::containerOf(context());
    if (!container_) return;
    search_ = features::listSearchState([this](const QString& text) { handleSearch(text); });
    scroll_ = features::listEditorScrollController(context());
    auto alive = alive_;
    // With fireImmediately the listener gets the present value during this call, so a list that is
    // already loaded becomes `initial_` before the page can change it.
    sub_ = std::make_unique<sc::Subscription>(container_->listen(
        customProxiesProvider,
        [this, alive](const auto&, const sc::AsyncValue<QList<CustomProxy>>& next) {
          // Loading and error states are skipped, so `latest_` keeps the last list that had a
          // value.
          if (!*alive || !next.hasValue()) return;
          const QList<CustomProxy>& list = *next.valueOrNone();
          // Names are added and never removed. After a rename from "a" to "b" both are in the set,
          // so a profile that still names "a" is found when the page closes.
          for (const CustomProxy& p : list) seenNames_.insert(p.name());
          if (!initial_) initial_ = list;
          latest_ = list;
        },
        {.fireImmediately = true, .onError = {}}));
  }

  void dispose() override {
    *alive_ = false;
    // The flag is already false here, so callbacks and coroutines that still hold a copy of it
    // stop before they use the state.
    sub_.reset();
    rows_.clear();
    scroll_.reset();
    // Compares the first list with the last, not each step: a proxy added and deleted again starts
    // nothing, while a new order alone counts as a change. If no list ever loaded, both sides are
    // empty.
    if (container_ && applied(initial_) != applied(latest_)) {
      auto action = container_->notifier(clashProvidersActionProvider);
      rt::spawn(action->applyIfProxiesNamed(seenNames_), QStringLiteral("re-apply after custom proxy changes"));
    }
  }

  tk::ViewPtr build(tk::BuildContext&) override {
    return tk::mk<tk::Consumer>([this](tk::BuildContext& ctx, tk::WatchRef& ref) { return buildWith(ctx, ref); });
  }

 private:
  // A built row with the inputs it was built from. Any new input of rowAt that changes the look or
  // the callbacks of a row has to be added here and to the comparison there, or stale rows will be
  // shown.
  struct Memo {
    CustomProxy proxy;
    tessel::ItemPosition position;
    int index;
    bool selecting, selected, reorderable;
    tk::ViewPtr view;
  };

  void handleSearch(const QString& text) {
    // The raw text decides whether a search is on, and the query does the matching. Both change in
    // one setState so that no build sees one without the other.
    setState([&] {
      queryText_ = text;
      query_ = SearchQuery(text);
    });
  }

  // The order of the steps counts: the visible selection is cut from the live one, and both must
  // be ready before the frame asks rowAt for rows.
  tk::ViewPtr buildWith(tk::BuildContext& ctx, tk::WatchRef& ref) {
    const AppLocalizations& l = textsOf(ctx);
    const auto& state = ref.watch(customProxiesProvider);
    const bool loading = !state.hasValue();
    const QList<CustomProxy> proxies = loading ? QList<CustomProxy>{} : *state.valueOrNone();
    // Any typed text, blanks too, is a search: no dragging then.
    searching_ = !queryText_.isEmpty();
    visible_.clear();
    std::vector<int64_t> all, visibleIds;
    for (const CustomProxy& p : proxies) all.push_back(p.id);
    for (const CustomProxy& p : SearchIterableExt::whereMatches(
             proxies, query_, [](const CustomProxy& c) { return c.searchFields(); }, searchTexts_)) {
      visible_.push_back(p);
      visibleIds.push_back(p.id);
    }
    // `selected_` may hold ids that have since been deleted or are hidden by the search. With 1, 2
    // and 3 selected, 3 deleted and only 1 matching, the live selection is 1 and 2 and the visible
    // one is 1. Deleting then removes 1 and leaves 2 selected.
    live_ = features::listSelection::within(all, selected_);
    visibleSelection_ = features::listSelection::within(visibleIds, live_);
    const bool selecting = !live_.empty();
    std::set<int64_t> shown(visibleIds.begin(), visibleIds.end());
    // Drops cached rows that are no longer visible. erase returns the next iterator, so the loop
    // must not advance after it.
    for (auto it = rows_.begin(); it != rows_.end();) it = shown.count(it->first) ? std::next(it) : rows_.erase(it);

    features::ListPageFrame f;
    f.title = l.proxies();
    f.searchState = search_;
    f.loading = loading;
    f.searching = searching_;
    f.selecting = selecting;
    f.count = int(visible_.size());
    f.rowBuilder = [this](tk::BuildContext& c, int index) { return rowAt(c, index); };
    // Drag positions are indexes into the rows shown. In a filtered list they would point at other
    // proxies of the full list, so the callback is left unset during a search.
    if (!searching_) f.onReorder = [this](int from, int to) { container_->notifier(customProxiesProvider)->order(from, to); };
    auto alive = alive_;
    if (!visibleSelection_.empty()) {
      // Both sets are captured by value, since a rebuild while the question is open replaces the
      // members. The deletion covers what was selected when this callback was built.
      const std::set<int64_t> removed = visibleSelection_;
      const std::set<int64_t> remaining = features::listSelection::without(live_, visibleSelection_);
      f.onDelete = [this, alive, removed, remaining] {
        if (*alive) rt::spawn(handleDelete(removed, remaining), QStringLiteral("delete custom proxies"));
      };
    }
    f.onSelectAll = [this, visibleIds] { setState([&] { selected_ = features::listSelection::selectAll(visibleIds, selected_); }); };
    auto add = tk::mk<features::ListEditorAddAction>([this] { openCustomProxyEditor(context(), std::nullopt); });
    add->onQuickEdit = [this, alive] {
      if (*alive) rt::spawn(handleQuickEdit(), QStringLiteral("quick edit custom proxies"));
    };
    f.addAction = add;
    f.emptyLabel = l.nullTip(l.proxies());
    f.emptyPicture = widgets::NullStatusIllustration::Kind::proxies;
    auto first = tk::mk<tessel::TonalButton>(tessel::TonalButtonSize::bar, l.add(), [this] { openCustomProxyEditor(context(), std::nullopt); });
    first->glyph = features::ListEditorGlyphs::add();
    f.emptyAction = first;
    // Rows take their content's height (64 is the list's estimate); 16 below the bottom inset.
    f.bottomGap = 16;
    f.scroll = scroll_.get();
    auto guard = tk::mk<widgets::PopGuard>(features::listPageFrame(ctx, f));
    // While rows are selected, an attempt to leave clears the selection and is refused. The next
    // build sets no canLeave, so a second attempt isn't stopped here.
    if (selecting)
      guard->canLeave = [this, alive](tk::BuildContext&) -> QCoro::Task<bool> {
        if (*alive) setState([&] { selected_.clear(); });
        co_return false;
      };
    return guard;
  }

  tk::ViewPtr rowAt(tk::BuildContext&, int index) {
    if (index < 0 || size_t(index) >= visible_.size()) return tk::mk<tk::SizedBox>(0, 0);
    const CustomProxy& proxy = visible_[size_t(index)];
    const int64_t id = proxy.id;
    const tessel::ItemPosition position = tessel::itemPositionOf(index, int(visible_.size()));
    const bool selecting = !live_.empty(), selected = live_.count(id) > 0, reorderable = !searching_;
    if (auto found = rows_.find(id); found != rows_.end()) {
      const Memo& m = found->second;
      // Index and position belong to the key because listEditorRow takes them: when the first of
      // three rows is deleted, the second moves from index 1 to 0 and must be rebuilt although its
      // proxy is the same.
      if (m.index == index && m.position == position && m.selecting == selecting && m.selected == selected &&
          m.reorderable == reorderable && m.proxy == proxy)
        return m.view;
    }
    auto row = tk::mk<CustomProxyRow>(proxy);
    row->selecting = selecting;
    row->selected = selected;
    row->onToggle = [this, id] { setState([&] { selected_ = features::listSelection::toggled(selected_, id); }); };
    // `proxy` refers into `visible_`, which the next build clears, so the callback needs a copy
    // that lives as long as it does.
    const CustomProxy held = proxy;
    row->onEdit = [this, held] { openCustomProxyEditor(context(), held); };
    tk::ViewPtr view = features::listEditorRow(tk::valueKey(id), index, position, row, reorderable, std::nullopt);
    rows_.insert_or_assign(id, Memo{proxy, position, index, selecting, selected, reorderable, view});
    return view;
  }

  // Reads the state's members only before the await, which is why it needs no alive test of its
  // own. When no profile uses the names, the general question is returned; otherwise it lists the
  // proxies and the profiles that use them.
  QCoro::Task<QString> deleteMessage(std::set<int64_t> ids) {
    const AppLocalizations& l = textsOf(context());
    const QString fallback = l.deleteMultipTip(l.proxies());
    OrderedSet<QString> names;
    // Names come from the rows on screen and from the latest list, so a proxy renamed between the
    // two is looked up under both names. The set keeps a shared name from being listed twice.
    for (const CustomProxy& p : visible_)
      if (ids.count(p.id)) names.insert(p.name());
    if (latest_)
      for (const CustomProxy& p : *latest_)
        if (ids.count(p.id)) names.insert(p.name());
    auto profiles = container_->notifier(profilesActionProvider);
    const QSet<QString> asked(names.begin(), names.end());
    auto asking = profiles->proxyUsers(asked);
    const QList<Profile> users = co_await std::move(asking);
    if (users.isEmpty()) co_return fallback;
    QStringList labels;
    for (const Profile& p : users) labels << p.realLabel();
    co_return l.providerInUse(QStringList(names.begin(), names.end()).join(QStringLiteral(", ")), labels.join(QStringLiteral(", ")));
  }

  QCoro::Task<void> handleDelete(std::set<int64_t> ids, std::set<int64_t> remaining) {
    auto alive = alive_;
    const AppLocalizations& l = textsOf(context());
    const QString confirm = l.delete_();
    auto composing = deleteMessage(ids);
    const QString text = co_await std::move(composing);
    // The page may close during either wait, so the flag is tested after both, before the
    // container and setState are used.
    if (!*alive) co_return;
    auto asking = widgets::confirmDestructive(container_, text, confirm);
    const bool yes = co_await std::move(asking);
    if (!yes || !*alive) co_return;
    container_->notifier(customProxiesProvider)->delAll(QList<int64_t>(ids.begin(), ids.end()));
    setState([&] { selected_ = remaining; });
  }

  // Takes one snapshot of the list and encodes it in order, so that links and proxies match by
  // position. Saving later compares the edited text with this snapshot.
  QCoro::Task<void> handleQuickEdit() {
    auto alive = alive_;
    sc::Container* c = container_;
    const auto state = c->read(customProxiesProvider);
    if (!state.hasValue()) co_return;
    const QList<CustomProxy> proxies = *state.valueOrNone();
    const AppLocalizations* texts = &textsOf(context());
    widgets::Dialogs* dialogs = widgets::dialogsOf(*c);
    QList<Json> definitions;
    for (const CustomProxy& p : proxies) definitions.append(p.definition);
    QList<QString> links;
    ShareLinkCodec codec;
    try {
      codec = ShareLinkCodec::of(c->read(core::coreHandlerProvider));
      auto encoding = codec.encode(definitions);
      links = co_await std::move(encoding);
    } catch (...) {
      // A failure to encode ends the action before the editor opens, since there would be no text
      // to edit. The alert is shown only while the page is alive.
      if (*alive && dialogs) dialogs->showAlert(QString(), core::compactError(std::current_exception()));
      co_return;
    }
    if (!*alive) co_return;
    // Captures the container and the snapshot but not `this`, so saving doesn't depend on the
    // page's state. The provider is written in the last step, and an exception before it leaves
    // the stored list unchanged.
    features::QuickEditSave save = [c, codec, links, proxies, texts, dialogs](QString text) -> QCoro::Task<void> {
      const ShareLinkEdit edit = ShareLinkEdit::read(text, links, proxies);
      // Unread group names would let a new proxy take a group's name: the save fails instead.
      GroupNamesReader groupNames = [c]() -> QCoro::Task<QSet<QString>> {
        auto reading = c->future(customGroupNamesProvider);
        const OrderedSet<QString> names = co_await std::move(reading);
        co_return QSet<QString>(names.begin(), names.end());
      };
      auto merging = shareLinkEditResult(codec, edit, groupNames, texts, [] { return snowflake().id(); });
      const QList<CustomProxy> result = co_await std::move(merging);
      // Asked in the language of the moment, which may have changed while the text was edited.
      const AppLocalizations& now = currentAppLocalizations();
      // No question means there is nothing to confirm, and the result is stored at once.
      if (const std::optional<QString> question = replacedQuestion(now, proxies, result)) {
        widgets::MessageOptions options;
        options.title = now.tip();
        options.destructive = true;
        // Without a dialogs object the question can't be asked, which counts as a refusal, not as
        // consent.
        if (!dialogs) throw features::QuickEditCancelled();
        auto asking = dialogs->showMessage(*question, options);
        const std::optional<bool> yes = co_await std::move(asking);
        // `yes` is optional, and an unset answer also differs from true, so closing the dialog
        // without choosing cancels the save just as "no" does.
        if (yes != true) throw features::QuickEditCancelled();
      }
      c->notifier(customProxiesProvider)->setAll(result);
    };
    auto editing = features::showQuickEdit(context(), save, ShareLinkEdit::textOf(links), texts->proxies(), texts->shareLinksInvalid(),
                                           pages::Language::text, EditorSchema::shareLinks);
    co_await std::move(editing);
  }

  sc::Container* container_ = nullptr;
  std::unique_ptr<sc::Subscription> sub_;
  QSet<QString> seenNames_;
  std::optional<QList<CustomProxy>> initial_, latest_;
  RecordSearchTexts<CustomProxy> searchTexts_;
  QString queryText_;
  SearchQuery query_{QString()};
  // The raw choice, changed by taps. Builds read it through `live_`, which leaves out ids that are
  // no longer in the list.
  std::set<int64_t> selected_;
  std::shared_ptr<const void> search_;
  std::unique_ptr<tk::ScrollController> scroll_;
  // Of the current build:
  bool searching_ = false;
  std::vector<CustomProxy> visible_;
  std::set<int64_t> live_, visibleSelection_;
  std::map<int64_t, Memo> rows_;
  // Shared, not a plain bool, because callbacks and coroutines hold copies that must stay readable
  // after the state is destroyed.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

std::unique_ptr<tk::StateBase> CustomProxiesView::createState() const { return std::make_unique<CustomProxiesViewState>(); }

}  // namespace ks::views
