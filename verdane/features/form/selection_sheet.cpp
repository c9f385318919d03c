/*
 * Shows a sheet of sectioned items to choose from, with search, a scroll to the chosen row and an
 * optional mode in which picked rows leave the list. Each build filters the given sections into
 * `Shown` entries, finds the first chosen row and builds one sliver list per section. Ids index
 * the sheet's labels and also serve as row keys, so they link filtering, animation and selection.
 * In consume mode a tap starts a leave animation, and the id joins `consumed_` when that ends,
 * which drops it from the next build. The scroll to the chosen row is requested once and waits
 * until the list can carry it out.
 */
#include "verdane/features/form/selection_sheet.h"

#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/fitted_box.h"
#include "platform/toolkit/widgets/ignore_pointer.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/scroll_controller.h"
#include "platform/toolkit/widgets/scroll_notification.h"
#include "platform/toolkit/widgets/scroll_position.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/sliver_padding.h"
#include "platform/toolkit/widgets/sliver_to_box_adapter.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/widgets/ticker_mode.h"
#include "platform/toolkit/widgets/viewport.h"
#include "tessel_ui/controls/animated_entries.h"
#include "tessel_ui/controls/decoration_list_item.h"
#include "tessel_ui/controls/emoji_text.h"
#include "tessel_ui/controls/list.h"
#include "tessel_ui/controls/list_header.h"
#include "tessel_ui/controls/sheet_scroll.h"
#include "tessel_ui/controls/sliver_list/list_controller.h"
#include "tessel_ui/controls/tooltip.h"
#include "tessel_ui/controls/unfold_motion.h"
#include "tessel_ui/overlays/null_status.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/motion_duration.h"
#include "verdane/models/app/record_query.h"
#include "verdane/ui/scaffold.h"
#include "verdane/widgets/glyphs.h"

#include <algorithm>
#include <unordered_set>

namespace ks::features {

namespace {

// A section as shown: its place among the given sections and the ids left in it.
struct Shown {
  // An index into the given sections, not into the filtered list: if the second of three sections
  // has no match, the second `Shown` holds 2 here.
  int section = 0;
  // In the given order and never empty, since sections without ids are dropped;
  // `headerAnimationOf` relies on this.
  std::vector<int> ids;
};

// The one place that makes row keys. `handleLeft` reads the id back out of a `ValueKey<int>`, so
// the key type must stay in step with it.
tk::KeyPtr itemKey(int id) { return tk::valueKey(id); }

tk::ViewPtr oneLine(const QString& text, int lines, std::optional<tk::TextStyle> style = std::nullopt) {
  auto t = tk::mk<tk::Text>(text);
  t->maxLines = lines;
  t->overflow = tk::TextOverflow::ellipsis;
  if (style) t->style = *style;
  return tk::mk<tessel::TooltipText>(t);
}

class SelectionSheetState : public tk::TickerProviderState<SelectionSheetView> {
 public:
  void initState() override {
    search_ = std::make_shared<ui::AppBarSearchState>();
    // The search state is shared and may outlive this object. The weak pointer is tested before
    // `mounted()`, because that call already needs a living state.
    std::weak_ptr<bool> alive = alive_;
    const_cast<ui::AppBarSearchState&>(*search_).onSearch = [this, alive](const QString& text) {
      if (alive.expired() || !mounted()) return;
      // Each change of text replaces the whole query, and the rebuild filters the sections again
      // from the start.
      setState([&] { query_ = SearchQuery(text); });
    };
  }
  void didUpdateView(const tk::View& oldView) override {
    // Items made again (a sheet that follows the state) are searched afresh.
    if (static_cast<const SelectionSheetView&>(oldView).data != view().data) searchTexts_.clear();
  }
  void didChangeDependencies() override {
    // The enclosing sheet's controller, so that dragging the sheet and scrolling cooperate.
    if (!controller_) controller_ = tessel::sheetScrollController(context());
  }
  void dispose() override {
    *alive_ = false;
    // These transitions use this state as their ticker provider, so they are disposed before the
    // base class. They are absent when the sheet never needed them.
    if (transitions_) transitions_->dispose();
    listController_.dispose();
    controller_.reset();
    tk::TickerProviderState<SelectionSheetView>::dispose();
  }

  tk::ViewPtr build(tk::BuildContext&) override {
    return tk::mk<tk::Consumer>([this](tk::BuildContext& ctx, tk::WatchRef& ref) -> tk::ViewPtr {
      const SelectionSheetData& d = data();
      // Asked inside the Consumer with its `ref`, so the chosen id can follow watched state while
      // the sheet is open. Without `selectedOf` no row is marked.
      const std::optional<int> chosen = d.selectedOf ? d.selectedOf(ref) : std::nullopt;
      return buildSheet(ctx, chosen);
    });
  }

 private:
  const SelectionSheetData& data() const { return *view().data; }

  // Whether the row of `id` holds the chosen value (an equal item in another section too).
  bool isChosen(int id, std::optional<int> chosen) const {
    if (!chosen) return false;
    const SelectionSheetData& d = data();
    // Without `sameItem` only the id itself matches.
    return id == *chosen || (d.sameItem && d.sameItem(id, *chosen));
  }

  // Made on first use. The callers ask for it only in consume mode, so a plain sheet creates no
  // transitions.
  tessel::EntryTransitions& transitions() {
    if (!transitions_)
      transitions_ = std::make_unique<tessel::EntryTransitions>(this, [this](const tk::KeyPtr& k) { handleLeft(k); });
    return *transitions_;
  }

  // The sections to show: all as given while nothing is searched or consumed; otherwise only
  // the ids not consumed and matching the query, and no section without any.
  std::vector<Shown> matchingSections(tk::BuildContext& ctx) const {
    const SelectionSheetData& d = data();
    std::vector<Shown> out;
    // With nothing to filter the ids are copied as they are, and no search texts or descriptions
    // are made.
    const bool plain = query_.isEmpty() && consumed_.empty();
    for (int s = 0; s < int(d.sections.size()); ++s) {
      const auto& section = d.sections[size_t(s)];
      Shown shown{s, {}};
      if (plain) {
        shown.ids = section.ids;
      } else {
        for (int id : section.ids) {
          // An id gets here only after its leave animation has ended; a row still leaving stays in
          // the list so that it can be seen to collapse.
          if (consumed_.count(id)) continue;
          if (!query_.isEmpty() && !query_.matchesText(searchTextOf(ctx, s, id))) continue;
          shown.ids.push_back(id);
        }
      }
      if (!shown.ids.empty()) out.push_back(std::move(shown));
    }
    return out;
  }

  // The lower-cased label and description of an item, joined by a line break; made on the first
  // search and kept, since the inputs are fixed for the sheet's life.
  const QString& searchTextOf(tk::BuildContext& ctx, int section, int id) const {
    const SelectionSheetData& d = data();
    // One slot per label, addressed by id, so each id must lie between 0 and the number of labels
    // minus one. An empty vector means that nothing has been searched since the start or since the
    // data changed.
    if (searchTexts_.empty()) searchTexts_.resize(d.labels.size());
    std::optional<QString>& text = searchTexts_[size_t(id)];
    // An unset slot means not made yet, which differs from a text that was made and is empty.
    if (!text) {
      QStringList parts{d.labels[size_t(id)]};
      if (const auto& describe = d.sections[size_t(section)].descriptionOf)
        if (auto desc = describe(ctx, id)) parts << *desc;
      text = SearchQuery::textOf(parts).toLower();
    }
    return *text;
  }

  tk::ViewPtr buildSheet(tk::BuildContext& ctx, std::optional<int> chosen) {
    const SelectionSheetData& d = data();
    const std::vector<Shown> shown = matchingSections(ctx);
    if (d.consume)
      for (const Shown& s : shown) {
        // Keys are placed section by section, and before the content is built, because `buildItem`
        // asks the transitions for each row's position.
        std::vector<tk::KeyPtr> keys;
        for (int id : s.ids) keys.push_back(itemKey(id));
        transitions().place(keys);
      }
    int count = 0;
    for (const Shown& s : shown) count += int(s.ids.size());
    // The place among the shown sections and the index inside that section. With ids {0, 1} and
    // {2, 3} and 3 chosen it is {1, 1}; if `sameItem` also equates 1 with 3, it is {0, 1}, and
    // both rows are still ticked.
    std::optional<std::pair<int, int>> located;
    if (chosen)
      for (int s = 0; s < int(shown.size()) && !located; ++s) {
        const auto& ids = shown[size_t(s)].ids;
        auto it = std::find_if(ids.begin(), ids.end(), [&](int id) { return isChosen(id, chosen); });
        if (it != ids.end()) located = {s, int(it - ids.begin())};
      }
    // Happens once in the sheet's life: `revealScheduled_` is never reset, so later rebuilds,
    // searches or a changed choice do not move the list. While a loading view is shown the request
    // waits for a later build.
    if (!revealScheduled_ && located && !d.loadingView) {
      revealScheduled_ = true;
      // The index within its section is enough, as `listController_` is attached to that section's
      // list alone.
      pendingReveal_ = located->second;
      std::weak_ptr<bool> alive = alive_;
      // Runs after the frame, since rows and scroll extents exist only once this build has been
      // laid out.
      tk::Scheduler::instance().addPostFrameCallback([this, alive](tk::Duration) {
        if (!alive.expired()) revealPending();
      });
    }

    // Counts the ids as given, including consumed ones, so the search field does not vanish while
    // rows leave.
    size_t given = 0;
    for (const auto& s : d.sections) given += s.ids.size();
    auto scaffold = tk::mk<ui::Scaffold>(buildContent(ctx, shown, chosen, located, count));
    scaffold->title = d.title;
    // A sheet is narrow: a long title shrinks to fit rather than being cut, with a little air
    // before the bar's buttons, which sit right after the title's room.
    auto fitted = tk::mk<tk::FittedBox>(tk::BoxFit::scaleDown, tk::mk<tk::Text>(d.title));
    // Insets and alignment here are given as left and right, so the reading direction has to be
    // resolved by hand.
    const bool rtl = tk::WidgetsLocalizations::of(ctx).textDirection == tk::TextDirection::rtl;
    fitted->alignment = rtl ? tk::Alignment::centerRight() : tk::Alignment::centerLeft();
    scaffold->titleWidget = tk::mk<tk::Padding>(rtl ? tk::EdgeInsets{8, 0, 0, 0} : tk::EdgeInsets{0, 0, 8, 0}, fitted);
    // Sections of 6 and 3 ids show no search, 6 and 4 do. An active query keeps the field even
    // when the data shrinks below ten, so the text can still be cleared.
    if (!query_.isEmpty() || given >= 10) scaffold->searchState = search_;
    return scaffold;
  }

  tk::ViewPtr buildContent(tk::BuildContext& ctx, const std::vector<Shown>& shown, std::optional<int> chosen,
                           std::optional<std::pair<int, int>> located, int count) {
    const SelectionSheetData& d = data();
    const double side = tessel::BuildContextExtension::listInsets(ctx).page;
    auto padded = [side](tk::ViewPtr sliver) { return tk::mk<tk::SliverPadding>(tk::EdgeInsets::symmetric(side, 0), std::move(sliver)); };
    tk::Views slivers;
    slivers.push_back(tk::mk<tk::SliverToBoxAdapter>(tk::mk<tk::SizedBox>(-1, tessel::BuildContextExtension::sectionsTopPadding(ctx))));
    for (int s = 0; s < int(shown.size()); ++s) {
      const Shown& section = shown[size_t(s)];
      const auto& given = d.sections[size_t(section.section)];
      tk::ViewPtr header = given.title ? tk::ViewPtr(tk::mk<tessel::ListHeader>(*given.title)) : tk::mk<tessel::ListSectionGap>();
      // The animation is null while a row of the section stays, and the header then stands still;
      // otherwise it collapses with the rows.
      if (d.consume) {
        tk::AnimationController* a = headerAnimationOf(section);
        header = tk::mk<tessel::EntryTransition>(a, a != nullptr, header);
      }
      slivers.push_back(padded(tk::mk<tk::SliverToBoxAdapter>(header)));

      tessel::TesselListConfig config;
      config.itemCount = int(section.ids.size());
      config.estimatedExtent = 64;
      // True for one section at most, and that section gets both the list controller and the
      // located row.
      const bool here = located && located->first == s;
      const int sectionIndex = section.section;
      // Copied, because the builder can run after the `shown` list of this build is gone.
      const std::vector<int> ids = section.ids;
      config.itemBuilder = [this, sectionIndex, ids, chosen, here, located](tk::BuildContext& c, int i) -> tk::ViewPtr {
        return buildItem(c, sectionIndex, ids, i, here && located->second == i, isChosen(ids[size_t(i)], chosen));
      };
      if (d.consume)
        config.findItemIndex = [ids](const tk::KeyPtr& key) -> std::optional<int> {
          // Maps a row's key to its present index, since indices shift when a row is dropped: with
          // ids {4, 7, 9}, losing 4 moves 7 from index 1 to 0. A key that is gone gives no index.
          for (size_t i = 0; i < ids.size(); ++i)
            if (tk::keysEqual(key, itemKey(ids[i]))) return int(i);
          return std::nullopt;
        };
      slivers.push_back(padded(tk::mk<tessel::SliverTesselList>(config, here ? &listController_ : nullptr)));
    }
    slivers.push_back(tk::mk<tk::SliverToBoxAdapter>(tk::mk<tk::SizedBox>(-1, tessel::BuildContextExtension::bottomInset(ctx) + 20)));

    auto scroll = tk::mk<tk::CustomScrollView>(std::move(slivers));
    scroll->controller = controller_.get();
    auto content = tk::mk<tk::NotificationListener<tk::ScrollMetricsNotification>>(
        [this](tk::ScrollMetricsNotification&) {
          // A second chance for the reveal: if the list was not ready after the first frame, a
          // change of the scroll metrics tries again.
          revealPending();
          return false;
        },
        scroll);

    auto switcher = tk::mk<tessel::NullStatusSwitcher>(content);
    switcher->loading = d.loadingView != nullptr;
    switcher->loadingStatus = d.loadingView;
    // With no rows, no query and no `emptyText`, the empty status is left out and the bare list
    // shows.
    switcher->empty = count == 0 && (d.emptyText || !query_.isEmpty());
    switcher->searching = !query_.isEmpty();
    auto empty = std::make_shared<tessel::NullStatus>(widgets::NullStatusIllustration::of(widgets::NullStatusIllustration::Kind::data));
    empty->label = d.emptyText.value_or(QString());
    switcher->emptyStatus = empty;
    return switcher;
  }

  tk::ViewPtr buildItem(tk::BuildContext& ctx, int section, const std::vector<int>& ids, int index, bool isLocated, bool selected) {
    const SelectionSheetData& d = data();
    const int id = ids[size_t(index)];
    tk::ViewPtr label = oneLine(d.labels[size_t(id)], 1);
    // The decorator receives the finished label, so it wraps the text with its line limit already
    // set.
    if (d.itemDecorator) label = d.itemDecorator(id, label);
    auto row = tk::mk<tessel::DecorationListItem>(label);
    const auto& given = d.sections[size_t(section)];
    if (given.descriptionOf)
      if (auto desc = given.descriptionOf(ctx, id)) row->subtitle = oneLine(*desc, 2, tessel::BuildContextExtension::listSubtitleStyle(ctx));
    if (selected) {
      row->trailing = tk::mk<tessel::SelectionCheck>();
      row->selected = true;
    }
    row->onTap = [this, id] { handleSelected(id); };
    // A global key may appear only once in the tree, so it goes to the located row and not to each
    // selected one.
    if (isLocated) row->key = selectedKey_;
    // In consume mode the position comes from the transitions, which know the leaving rows;
    // otherwise the index and the count decide.
    const tessel::ItemPosition position =
        d.consume ? transitions().positionOf(itemKey(id)) : tessel::itemPositionOf(index, int(ids.size()));
    tk::ViewPtr placed = tk::mk<tessel::ItemPositionProvider>(position, row);
    if (!d.consume) return placed;
    const tk::KeyPtr key = itemKey(id);
    auto entry = tk::mk<tessel::EntryTransition>(transitions().animationOf(key), transitions().isLeaving(key), placed);
    // The key sits on the outermost view, where the list looks for it; the row inside may carry
    // `selectedKey_` at the same time.
    entry->key = key;
    return entry;
  }

  void handleSelected(int id) {
    const SelectionSheetData& d = data();
    if (d.onSelected) d.onSelected(id);
    // Outside consume mode the sheet leaves closing to `onSelected`. That callback may also have
    // removed this sheet, hence the test for `mounted()`.
    if (!d.consume || !mounted()) return;
    // Looks at the given sections, not the filtered ones, so picking the only search hit does not
    // close the sheet. With ids 1, 2 and 3, where 1 is consumed and 2 is leaving, picking 3 closes
    // it at once without an animation.
    bool nothingLeft = true;
    for (const auto& s : d.sections)
      for (int other : s.ids)
        if (other != id && !consumed_.count(other) && !transitions().isLeaving(itemKey(other))) nothingLeft = false;
    if (nothingLeft) {
      if (auto* nav = tk::Navigator::maybeOf(context())) nav->pop();
      return;
    }
    setState([&] {
      // Recorded along with the start of the animation, since `headerAnimationOf` needs to know
      // which row began last.
      leavingOrder_.push_back(id);
      transitions().leave(itemKey(id), tessel::motionDurationOf(context(), tk::ms(300)));
    });
  }

  // Called by the transitions when a row has finished leaving. The id becomes consumed here and
  // not at the tap, or the row would vanish before its animation had run.
  void handleLeft(const tk::KeyPtr& key) {
    if (!mounted()) return;
    const auto* v = dynamic_cast<const tk::ValueKey<int>*>(key.get());
    if (!v) return;
    setState([&] { consumed_.insert(v->value); });
  }

  // While every row of the section leaves, the controller of the last one to begin, so the header
  // collapses with it.
  tk::AnimationController* headerAnimationOf(const Shown& section) {
    tessel::EntryTransitions& t = transitions();
    for (int id : section.ids)
      if (!t.isLeaving(itemKey(id))) return nullptr;
    // Searches from the newest backwards: with a leaving order of 4, 7, 5 and a section of 4 and
    // 7, it skips 5 and returns the animation of 7.
    for (auto it = leavingOrder_.rbegin(); it != leavingOrder_.rend(); ++it)
      if (std::find(section.ids.begin(), section.ids.end(), *it) != section.ids.end()) return t.animationOf(itemKey(*it));
    return t.animationOf(itemKey(section.ids.back()));
  }

  void revealPending() {
    // Reached both after the first frame and on scroll metrics changes. The request stays pending
    // until the list controller has its extent manager.
    if (!pendingReveal_ || !mounted() || !listController_.extentManager()) return;
    const int index = *pendingReveal_;
    // Cleared before the jump, because the jump may itself change the metrics and lead back here.
    pendingReveal_.reset();
    revealSelected(index);
  }

  void revealSelected(int index) {
    if (!controller_ || !controller_->hasClients()) return;
    tk::RenderObject* row = selectedKey_->currentRenderObject();
    // Rows are built as needed, so a row far from the view has no render object. The list then
    // jumps by index, and the result is held to the end of the scroll range.
    if (!row) {
      listController_.jumpToItem(index, *controller_);
      tk::ScrollPosition& p = controller_->position();
      if (p.pixels() > p.maxScrollExtent()) controller_->jumpTo(p.maxScrollExtent());
      return;
    }
    alignSelected(row);
  }

  // Nothing while the row is wholly visible; else the row is centred, within the scroll range.
  void alignSelected(tk::RenderObject* row) {
    tk::RenderViewport* viewport = nullptr;
    for (tk::RenderObject* r = row->parent(); r && !viewport; r = r->parent()) viewport = dynamic_cast<tk::RenderViewport*>(r);
    if (!viewport) return;
    // The offsets that put the row at the two edges of the viewport. A 60 high row at 1000 in a
    // 600 high viewport gives 1000 and 460, so it is visible from 460 to 1000; from 0 the view
    // jumps to 730, which centres it.
    const double leading = viewport->getOffsetToReveal(row, 0), trailing = viewport->getOffsetToReveal(row, 1);
    tk::ScrollPosition& p = controller_->position();
    // Ordered with min and max because a row taller than the viewport swaps the two offsets.
    if (p.pixels() >= std::min(leading, trailing) && p.pixels() <= std::max(leading, trailing)) return;
    controller_->jumpTo(std::clamp(viewport->getOffsetToReveal(row, 0.5), p.minScrollExtent(), p.maxScrollExtent()));
  }

  std::unique_ptr<tessel::EntryTransitions> transitions_;
  // Ids whose leave animation has ended; they are kept out for the rest of the sheet's life.
  std::unordered_set<int> consumed_;
  // Mutable, as it is a cache filled from const methods.
  mutable std::vector<std::optional<QString>> searchTexts_;
  std::vector<int> leavingOrder_;
  std::unique_ptr<tk::ScrollController> controller_;
  tessel::ListController listController_;
  std::shared_ptr<tk::GlobalKey<>> selectedKey_ = tk::globalKey<>("chosen row");
  bool revealScheduled_ = false;
  std::optional<int> pendingReveal_;
  SearchQuery query_{QString()};
  ui::AppBarSearchStatePtr search_;
  // Owned by this state alone; callbacks hold weak pointers, which expire when the state is
  // destroyed.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

std::unique_ptr<tk::StateBase> SelectionSheetView::createState() const { return std::make_unique<SelectionSheetState>(); }

}  // namespace ks::features
