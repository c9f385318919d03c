/*
 * Shows icons to choose from and pops the page with the chosen icon's URL, or with an empty text
 * when the icon is removed. The state reads the stored icon records once, watches the icon sets
 * and scores the set icons against the view's name, on a worker when there are many. Both results
 * are merged into sources; the page draws either the search hits or one source as a grid.
 * Database, worker and dialog steps are coroutines that hold a shared flag telling whether the
 * state still exists.
 */
#include "verdane/views/profiles/custom/icon_picker.h"

#include "platform/base/logger.h"
#include "platform/base/text_utils.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/gesture_detector.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/scroll_physics.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/sliver_fill_remaining.h"
#include "platform/toolkit/widgets/sliver_grid.h"
#include "platform/toolkit/widgets/sliver_padding.h"
#include "platform/toolkit/widgets/sliver_to_box_adapter.h"
#include "platform/toolkit/widgets/stack.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/controls/emoji_text.h"
#include "tessel_ui/controls/tooltip.h"
#include "tessel_ui/overlays/common_button.h"
#include "tessel_ui/overlays/input.h"
#include "tessel_ui/overlays/null_status.h"
#include "tessel_ui/shell/route_motion.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/surfaces/press_surface.h"
#include "tessel_ui/surfaces/shape.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/scopes.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/database/app_database.h"
#include "verdane/database/daos.h"
#include "verdane/database/database.h"
#include "verdane/features/form/form_glyphs.h"
#include "verdane/features/form/list_editor_glyphs.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/providers/core_state.h"
#include "verdane/providers/lists_stored.h"
#include "verdane/ui/scaffold.h"
#include "verdane/views/profiles/custom/custom_glyphs.h"
#include "verdane/views/profiles/custom/icon_sources.h"
#include "verdane/widgets/app_context.h"
#include "verdane/widgets/dialogs.h"
#include "verdane/widgets/glyphs.h"
#include "verdane/widgets/preview_choice.h"
#include "verdane/widgets/small_shared.h"
#include "verdane/widgets/target_icon.h"

#include <QCoro/QCoroFuture>
#include <any>

namespace ks::views {

using tk::mk;
using tk::ViewPtr;
namespace cx = tessel::BuildContextExtension;

namespace {

ViewPtr iconTile(tk::BuildContext& ctx, const IconSetIcon& icon, bool selected, tk::Fn<void()> onTap, tk::Fn<void()> onLongPress) {
  const tessel::ColorScheme& scheme = cx::colorScheme(ctx);
  const QString label = iconTileLabel(icon, textsOf(ctx).localImage());
  // Only the picture reacts to a tap; the hold and the right click are taken by the detector
  // around the whole column, label included.
  auto press = mk<tessel::PressSurface>(mk<tk::Center>(mk<tk::SizedBox>(40, 40, mk<widgets::CommonTargetIcon>(icon.url, nullptr, 40))));
  press->color = tessel::surfaceLevelColorOf(tessel::SurfaceScope::raisedOf(ctx), scheme);
  press->customBorder = tessel::AppShape::all(16);
  press->onPressed = onTap;
  press->clipsChild = true;
  tk::Views layers{mk<tk::SizedBox>(56, 56, press)};
  if (selected) {
    auto badge = mk<tessel::SelectionBadge>(22, features::FormGlyphs::check());
    layers.push_back(tk::Positioned(tk::PositionedArgs{std::nullopt, -4.0, -4.0, std::nullopt, std::nullopt, std::nullopt}, badge));
  }
  auto stack = mk<tk::Stack>(layers);
  // The badge sits 4 outside the 56 by 56 box and would be cut off by a clipping stack.
  stack->clip = tk::Clip::none;
  tk::TextStyle style = tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::footnote);
  style.color = scheme.onSurfaceVariant;
  auto text = mk<tk::Text>(label, style);
  text->maxLines = 1;
  text->overflow = tk::TextOverflow::ellipsis;
  text->textAlign = tk::TextAlign::center;
  auto column = mk<tk::Column>(tk::Views{mk<tk::SizedBox>(56, 56, stack), mk<tk::SizedBox>(-1, 6), text});
  column->mainAxisSize = tk::MainAxisSize::min;
  auto detector = mk<tk::GestureDetector>(column);
  detector->onLongPress = onLongPress;
  // A right click does what a long press does, so deleting also works with a mouse.
  detector->onSecondaryTap = onLongPress;
  tk::SemanticsConfiguration sem;
  sem.label = label;
  sem.isButton = true;
  sem.isSelected = selected;
  return mk<tk::Semantics>(sem, mk<tessel::Tooltip>(label, detector));
}

}  // namespace

ViewPtr SliverIconGrid::build(tk::BuildContext& ctx) const {
  // Measured, so that the label's line follows the text scale.
  const double lineHeight = tessel::MeasureScope::of(ctx).textHeight(tessel::AppTextStyle::footnote);
  // The builder is called after this method returns, so it works on copies and not on this view's
  // fields.
  const QList<IconSetIcon> all = icons;
  const QString chosen = selected;
  auto select = onSelect;
  auto remove = onDelete;
  tk::SliverChildBuilderDelegate d;
  d.childCount = int(all.size());
  d.builder = [all, chosen, select, remove](tk::BuildContext& ctx, int i) -> ViewPtr {
    const IconSetIcon icon = all[i];
    tk::Fn<void()> tap, hold;
    if (select) tap = [select, icon] { select(icon); };
    if (remove) hold = [remove, icon] { remove(icon); };
    return iconTile(ctx, icon, icon.url == chosen, tap, hold);
  };
  auto grid = mk<tk::SliverGrid>(std::move(d));
  grid->maxCrossAxisExtent = 88;
  grid->mainAxisSpacing = 8;
  grid->crossAxisSpacing = 8;
  grid->childAspectRatio = 1;
  // The 62 is the 56 tile plus the 6 gap above the label; with a line of 16 a cell is 78 high. A
  // change to iconTile's sizes has to be repeated here.
  grid->mainAxisExtent = lineHeight + 62;
  return mk<tk::SliverPadding>(tk::EdgeInsets::symmetric(16, 0), grid);
}

ViewPtr IconGridScrollView::build(tk::BuildContext&) const {
  const tk::Views all = slivers;
  return mk<tessel::ArrivalCacheExtentBuilder>([all](tk::BuildContext&, std::optional<double> cache) -> ViewPtr {
    auto scroll = mk<tk::CustomScrollView>(all);
    scroll->physics = tk::alwaysScrollablePhysics();
    if (cache) scroll->cacheExtent = *cache;
    return scroll;
  });
}

namespace {

// Coroutines started here get copies of their input and write their results back through setState,
// after checking alive_.
class IconPickerState : public tk::State<IconPickerView> {
 public:
  void didChangeDependencies() override {
    // This can run more than once; the container serves as the mark that search, subscription and
    // record loading are already set up.
    if (container_) return;
    container_ = tk::ProviderScope::containerOf(context());
    search_ = std::make_shared<ui::AppBarSearchState>();
    search_->onSearch = [this](const QString& text) { setState([&] { query_ = SearchQuery(text); }); };
    // The listener has nothing to do; holding the subscription keeps the provider in use for as
    // long as this state lives.
    keep_ = container_->listen(iconSetsProvider, [](const auto&, const auto&) {});
    loadRecords();
  }
  // Coroutines that are still waiting share this flag, which is how they learn after a wait that
  // the state is gone.
  void dispose() override { *alive_ = false; }

  ViewPtr build(tk::BuildContext&) override {
    return mk<tk::Consumer>([this](tk::BuildContext& ctx, tk::WatchRef& ref) -> ViewPtr { return page(ctx, ref); });
  }

 private:
  QString value() const { return view().value.value_or(QString()); }

  // An unset records_ means not read yet, an empty one means no records. Without a database the
  // list is set empty at once, as page would otherwise wait forever.
  void loadRecords() {
    db::AppDatabase* database = container_->read(appDatabaseProvider);
    if (!database) {
      records_ = QStringList{};
      return;
    }
    auto alive = alive_;
    // State, database and flag are parameters and not captures: a coroutine copies its parameters
    // into its frame, while captures live in the lambda object, which is gone by the time the
    // query finishes.
    rt::spawn(
        [](IconPickerState* self, db::AppDatabase* database, std::shared_ptr<bool> alive) -> QCoro::Task<void> {
          QFuture<QList<db::IconRecord>> f = database->run([](db::Database& d) { return d.iconRecordsDao().query(); });
          const QList<db::IconRecord> rows = co_await std::move(f);
          if (!*alive) co_return;
          QStringList urls;
          for (const db::IconRecord& r : rows) urls << r.url;
          self->setState([&] { self->records_ = urls; });
        }(this, database, alive),
        QStringLiteral("icon records"));
  }

  // The scored set icons, at once for few icons, else from a worker (the last result meanwhile).
  std::optional<QList<ScoredIcon>> setMatchesOf(const QList<IconSet>& sets) {
    if (matchesFor_ && matchesFor_->first == sets && matchesFor_->second == view().name) return matches_;
    // Stored before the work starts, so a rebuild with the same sets and name finds it and does
    // not start a second job.
    matchesFor_ = std::pair{sets, view().name};
    const QList<IconSetIcon> icons = allSetIcons(sets);
    // Short lists are scored within this build, so the result is there in the same frame; a list
    // of exactly the limit goes to the worker.
    if (icons.size() < kBackgroundIconScoring) {
      matches_ = scoreFor(icons, view().name);
      // sourcesOf compares this number in place of the score lists, so each new result has to
      // raise it.
      ++matchesVersion_;
      return matches_;
    }
    QStringList names;
    for (const IconSetIcon& i : icons) names << i.name;
    auto alive = alive_;
    const auto pair = *matchesFor_;
    rt::spawn(
        [](IconPickerState* self, std::shared_ptr<bool> alive, IconMatchJob job, QList<IconSetIcon> icons,
           std::pair<QList<IconSet>, QString> pair) -> QCoro::Task<void> {
          auto work = rt::inWorker(&matchIconNamesJob, std::move(job));
          const IconMatchResult out = co_await std::move(work);
          if (out.error) commonPrint().log(QStringLiteral("icon match error ") + *out.error, LogLevel::warning);
          // If the sets or the name changed during the job, matchesFor_ holds the newer pair and
          // this late result is dropped.
          if (!*alive || !self->matchesFor_ || !(self->matchesFor_->first == pair.first) ||
              self->matchesFor_->second != pair.second)
            co_return;
          self->setState([&] {
            self->matches_ = scoredBy(icons, out.matches);
            ++self->matchesVersion_;
          });
        }(this, alive, IconMatchJob{names, view().name}, icons, pair),
        QStringLiteral("icon match"));
    // Until the job ends this is the previous result, or none on the first run, which page takes
    // as still loading.
    return matches_;
  }

  ViewPtr page(tk::BuildContext& ctx, tk::WatchRef& ref) {
    const AppLocalizations& l = textsOf(ctx);
    const QList<IconSet> sets = ref.watch(iconSetsProvider).valueOrNone().value_or(QList<IconSet>{});
    const std::optional<QList<ScoredIcon>> matches = setMatchesOf(sets);
    const QList<IconSource> sources = sourcesOf(sets, matches, l);
    // Both inputs are needed before a source is picked; with only one of them the first choice
    // could jump when the other arrives.
    const bool loaded = records_.has_value() && matches.has_value();
    tk::BuildContext* c = &ctx;
    tk::Views slivers{mk<tk::SliverToBoxAdapter>(mk<tk::SizedBox>(-1, cx::contentTopPadding(ctx)))};
    if (!value().isEmpty()) slivers.push_back(mk<tk::SliverToBoxAdapter>(currentIcon(ctx, l, sets)));
    const auto emptyState = [&](bool searching) {
      auto empty = mk<tessel::NullStatus>(searching ? tessel::searchIllustration()
                                                    : widgets::NullStatusIllustration::of(widgets::NullStatusIllustration::Kind::icons));
      empty->label = searching ? l.noSearchResults() : l.iconSetsEmptyTip();
      slivers.push_back(mk<tk::SliverFillRemaining>(empty));
    };
    // A search runs over all sources and ignores the chosen card, and it does not wait for loaded.
    // chosen_ is kept, so clearing the search brings the same source back.
    if (!query_.isEmpty()) {
      const QList<IconSource> found = searchIconSources(sources, query_, l.localImage());
      if (found.isEmpty()) emptyState(true);
      for (const IconSource& s : found) {
        slivers.push_back(mk<tk::SliverToBoxAdapter>(mk<widgets::InfoHeader>(widgets::Info{s.title, nullptr})));
        slivers.push_back(grid(s));
        slivers.push_back(mk<tk::SliverToBoxAdapter>(mk<tk::SizedBox>(-1, 8)));
      }
    } else if (sources.isEmpty()) {
      // Nothing is said about an empty list until loading has finished, or the tip would flash up
      // first.
      if (loaded) emptyState(false);
    } else if (loaded) {
      std::optional<QString> key;
      // The tapped source may have gone since, when the sets changed, so its key is looked up
      // again; with no match the start choice is worked out from the sources and the current
      // value.
      for (const IconSource& s : sources)
        if (chosen_ && s.key == *chosen_) key = s.key;
      if (!key) key = initialIconSourceKey(sources, value());
      const IconSource* shown = nullptr;
      tk::Views cards;
      for (const IconSource& s : sources) {
        if (key && s.key == *key) shown = &s;
        const QString k = s.key;
        auto card = mk<widgets::SettingTextCard>(s.title, key && s.key == *key, [this, k] { setState([&] { chosen_ = k; }); });
        if (!cards.empty()) cards.push_back(mk<tk::SizedBox>(8, -1));
        cards.push_back(card);
      }
      auto cardRow = mk<tk::Row>(cards);
      cardRow->mainAxisSize = tk::MainAxisSize::min;
      auto bar = tk::ListView::children({mk<tk::Padding>(tk::EdgeInsets::symmetric(16, 0), cardRow)});
      bar->scrollDirection = tk::Axis::horizontal;
      slivers.push_back(mk<tk::SliverToBoxAdapter>(mk<tk::SizedBox>(-1, 44, bar)));
      slivers.push_back(mk<tk::SliverToBoxAdapter>(mk<tk::SizedBox>(-1, 16)));
      if (shown) slivers.push_back(grid(*shown));
    }
    slivers.push_back(mk<tk::SliverToBoxAdapter>(mk<tk::SizedBox>(-1, cx::bottomInset(ctx) + 20)));
    auto scaffold = mk<ui::Scaffold>(mk<IconGridScrollView>(slivers));
    scaffold->title = l.icon();
    scaffold->searchState = search_;
    tessel::IconButtonData link;
    link.glyph = customGlyphs::link();
    link.tooltip = l.iconUrl();
    link.onPressed = [this, c] { rt::spawn(handleLink(*c), QStringLiteral("icon url")); };
    scaffold->actions = {link};
    return scaffold;
  }

  // The sources, computed again only when an input changed (typing in the search keeps them).
  QList<IconSource> sourcesOf(const QList<IconSet>& sets, const std::optional<QList<ScoredIcon>>& matches, const AppLocalizations& l) {
    const QStringList records = records_.value_or(QStringList{});
    // The title is compared because it changes with the language. A new name needs no test of its
    // own: setMatchesOf scores again for it and raises the version.
    if (sourcesMemo_ && sourcesMemo_->sets == sets && sourcesMemo_->records == records && sourcesMemo_->version == matchesVersion_ &&
        sourcesMemo_->title == l.recommendedIcons())
      return sourcesMemo_->sources;
    SourcesMemo memo{sets, records, matchesVersion_, l.recommendedIcons(), {}};
    memo.sources = iconSourcesOf(sets, records, matches.value_or(QList<ScoredIcon>{}), view().name, memo.title);
    sourcesMemo_ = memo;
    return memo.sources;
  }

  ViewPtr grid(const IconSource& s) {
    auto g = mk<SliverIconGrid>(s.icons, value());
    g->onSelect = [this](const IconSetIcon& icon) { close(icon.url); };
    // Only icons from the suggested source can be deleted; on other grids the hold does nothing.
    if (s.key == kSuggestedSource) {
      g->onDelete = [this](const IconSetIcon& icon) { rt::spawn(deleteRecord(icon), QStringLiteral("delete icon record")); };
    }
    return g;
  }

  ViewPtr currentIcon(tk::BuildContext& ctx, const AppLocalizations& l, const QList<IconSet>& sets) {
    const IconDescription d = describeIcon(value(), sets, l.localImage());
    auto title = mk<tk::Text>(d.title, tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::body));
    title->maxLines = 1;
    title->overflow = tk::TextOverflow::ellipsis;
    tk::Views texts{mk<tessel::TooltipText>(title)};
    if (d.subtitle && !d.subtitle->isEmpty()) {
      tk::TextStyle foot = tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::footnote);
      foot.color = cx::colorScheme(ctx).onSurfaceVariant;
      auto sub = mk<tk::Text>(*d.subtitle, foot);
      sub->maxLines = 1;
      texts.push_back(sub);
    }
    auto col = mk<tk::Column>(texts);
    col->crossAxisAlignment = tk::CrossAxisAlignment::start;
    col->mainAxisSize = tk::MainAxisSize::min;
    // The remove button pops an empty text, a result of its own, unlike leaving the page without a
    // choice.
    auto row = mk<tk::Row>(tk::Views{mk<tk::SizedBox>(40, 40, mk<widgets::CommonTargetIcon>(value(), nullptr, 40)), mk<tk::SizedBox>(12, -1),
                                     tk::Expanded(col), mk<tessel::EntryButton>(false, l.remove(), [this] { close(QString()); })});
    return mk<tk::Padding>(widgets::pageInsets(ctx, 0, 16), widgets::generateGroup({mk<tk::Padding>(tk::EdgeInsets::all(12), row)}));
  }

  // The result is a QString inside std::any, so whoever opened the page has to cast to exactly
  // that type.
  void close(const QString& result) {
    if (tk::NavigatorState* nav = tk::Navigator::maybeOf(context())) nav->pop(std::any(result));
  }

  QCoro::Task<void> handleLink(tk::BuildContext& ctx) {
    auto alive = alive_;
    const AppLocalizations& l = textsOf(ctx);
    widgets::Dialogs* dialogs = widgets::dialogsOf(*container_);
    if (!dialogs) co_return;
    // The field starts with the current icon only if that is a URL; any other value would fail the
    // validator.
    auto input = mk<tessel::InputDialog>(l.iconUrl(), isUrl(value()) ? value() : QString());
    input->labelText = l.url();
    input->maxLength = 2048;
    input->keyboardType = tk::TextInputType::url;
    const QString urlLabel = l.url();
    const AppLocalizations* lp = &l;
    input->validator = [lp, urlLabel](const QString& text) -> std::optional<QString> {
      // The trimmed text is checked, and the same trimming is applied before closing, so spaces
      // around a pasted URL do not matter.
      const QString t = text.trimmed();
      if (t.isEmpty()) return lp->emptyTip(urlLabel);
      if (!isUrl(t)) return lp->urlTip(urlLabel);
      return std::nullopt;
    };
    auto showing = dialogs->showCommonDialog(input, &ctx);
    const std::any result = co_await std::move(showing);
    if (!*alive) co_return;
    // The pointer form of any_cast gives null when the dialog was dismissed or returned something
    // else, and the page then stays open.
    if (const QString* text = std::any_cast<QString>(&result)) close(text->trimmed());
  }

  // The icon is taken by value, since the reference given to onDelete may be gone while the dialog
  // waits.
  QCoro::Task<void> deleteRecord(IconSetIcon icon) {
    auto alive = alive_;
    // An icon whose URL is not among the stored records has nothing to delete, so no question is
    // asked.
    if (!records_ || !records_->contains(icon.url)) co_return;
    const AppLocalizations& l = textsOf(context());
    widgets::Dialogs* dialogs = widgets::dialogsOf(*container_);
    if (!dialogs) co_return;
    widgets::MessageOptions o;
    o.title = l.tip();
    o.destructive = true;
    o.confirmText = l.delete_();
    auto asking = dialogs->showMessage(l.deleteTip(iconTileLabel(icon, l.localImage())), o);
    const std::optional<bool> yes = co_await std::move(asking);
    // A dismissed dialog gives no answer, which counts as no.
    if (!yes.value_or(false)) co_return;
    db::AppDatabase* database = container_->read(appDatabaseProvider);
    const QString url = icon.url;
    QFuture<int64_t> f = database->run([url](db::Database& d) { return d.iconRecordsDao().del(url); });
    co_await std::move(f);
    if (!*alive || !records_) co_return;
    // Taking the URL out of the list spares a new query; sourcesOf sees the changed records and
    // builds the sources again.
    setState([&] { records_->removeAll(url); });
  }

  sc::Container* container_ = nullptr;
  std::optional<QStringList> records_;
  std::optional<std::pair<QList<IconSet>, QString>> matchesFor_;
  std::optional<QList<ScoredIcon>> matches_;
  int matchesVersion_ = 0;
  struct SourcesMemo {
    QList<IconSet> sets;
    QStringList records;
    int version = 0;
    QString title;
    QList<IconSource> sources;
  };
  std::optional<SourcesMemo> sourcesMemo_;
  // None until a card is tapped; page then falls back on the start choice.
  std::optional<QString> chosen_;
  SearchQuery query_{QString()};
  std::shared_ptr<ui::AppBarSearchState> search_;
  sc::Subscription keep_;
  // Shared, so that a coroutine can still read it after the state is gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

std::unique_ptr<tk::StateBase> IconPickerView::createState() const { return std::make_unique<IconPickerState>(); }

}  // namespace ks::views
