// The list editor page over 10,000 stored entries at 1280 x 720, software rendering: a search
// keystroke to its painted frame (the query alternates between two texts, so every frame filters
// all entries and lays the matches out anew), and one frame of scrolling by 64 px. Aim: under 8 ms.
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/navigator.h"
#include "tessel_ui/app.h"
#include "tessel_ui/shell/page_push.h"
#include "tessel_ui/theme/scopes.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/features/form/list_editor.h"
#include "verdane/l10n/ui_localizations.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/ui/scaffold.h"
#include "verdane/widgets/list_item.h"

#include "bench/verdane/features/form/frame_loops.h"
#include <benchmark/benchmark.h>

namespace {

using namespace ks;

// Measures the list editor page over entries held in memory, from a new query or a wheel step to
// the pumped frame. Bench sets the scene once per benchmark run: it fills the provider, pumps an
// app with an empty home, then pushes the page and lets it settle. The shared frame loops drive
// that same tester afterwards, through search() or by scrolling. The order matters, because the
// navigator is reached through a key that finds nothing until the app has been built.
struct Entry {
  int id = 0;
  QString domain, note;
  bool operator==(const Entry&) const = default;
};
class HeldEntries final : public HeldValue<std::vector<Entry>> {};
inline constexpr sc::NotifierProvider<HeldEntries> entriesProvider{"benchEntriesProvider", sc::keepAlive};

// Members are destroyed in reverse order, so the tester and its view tree go before the container
// that the ProviderScope points to.
struct Bench {
  sc::Container container;
  std::unique_ptr<tk::test::Tester> t;
  std::shared_ptr<tk::GlobalKey<tk::NavigatorState>> nav = tk::globalKey<tk::NavigatorState>("root");
  Bench() {
    std::vector<Entry> entries;
    // Ids start at 1 while host numbers start at 0, so host-12 has id 13.
    for (int i = 0; i < 10000; ++i)
      entries.push_back({i + 1, QStringLiteral("host-%1.example.com").arg(i), i % 2 ? QStringLiteral("relay") : QStringLiteral("direct")});
    // Filled before the page is pushed, so its first build already sees all the entries.
    container.notifier(entriesProvider)->setValue(std::move(entries));
    t = std::make_unique<tk::test::Tester>(tk::Size{1280, 720});
    tessel::TesselAppSettings s;
    s.builder = [](tk::BuildContext&, tk::ViewPtr child) -> tk::ViewPtr {
      return tk::mk<tessel::ViewScope>(tk::Size{1280, 720}, false, tk::Size{0, 0}, child);
    };
    s.navigatorKey = nav;
    s.home = tk::SizedBox::expand();
    s.theme = tessel::ThemeData::create();
    s.locale = QLocale(QLocale::English);
    s.localizationsDelegates = {tessel::uiLocalizationsDelegate(kitLabelsFor), tk::widgetsLocalizationsDelegate()};
    t->pumpView(tk::mk<tk::ProviderScope>(tk::mk<tessel::TesselApp>(std::move(s)), &container));
    t->pumpAndSettle();
    auto page = tk::mk<features::ListEditorPage<Entry, int>>("Domains");
    page->itemsOf = [](tk::WatchRef& ref) { return std::optional(ref.watch(entriesProvider)); };
    page->idOf = [](const Entry& e) { return e.id; };
    page->searchTextsOf = [](const Entry& e) { return QStringList{e.domain, e.note}; };
    page->emptyText = "No domains";
    page->itemBuilder = [](tk::BuildContext&, sc::Container&, const Entry& e, int, bool selecting, bool selected,
                           tk::Fn<void()> toggle) -> tk::ViewPtr {
      auto row = tk::mk<widgets::SelectedDecorationListItem>(e.domain, selected);
      row->subtitle = e.note;
      row->selectionMode = selecting;
      row->onSelect = toggle;
      return row;
    };
    // Reordering, adding and deleting do nothing here, so the entries stay the same for the whole
    // run.
    page->onReorder = [](int, int) {};
    page->onAdd = [] {};
    page->onDelete = [](const std::set<int>&) {};
    tk::NavigatorState* n = nav->currentState();
    n->push(tessel::BaseNavigator::routeOf(n->context(), page));
    // Plays out the page's entrance before the loops start, so that it falls outside the measure.
    t->pumpAndSettle();
  }
  // Calls the scaffold's search handler directly; no text field or input method takes part in this
  // keystroke.
  void search(const QString& text) {
    auto* e = t->element(tk::test::byType<ui::Scaffold>());
    static_cast<const ui::Scaffold&>(e->view()).searchState->onSearch(text);
  }
};

void BM_ListEditorSearchKeystroke(benchmark::State& state) {
  Bench b;
  // "host-12" occurs in 111 domains (12, 120 to 129, 1200 to 1299) and "host-1" in 1,111, so the
  // result list shrinks and grows tenfold in turn.
  bench::searchKeystrokeFrames(state, *b.t, QStringLiteral("host-12"), QStringLiteral("host-1"),
                               [&b](const QString& q) { b.search(q); });
}
BENCHMARK(BM_ListEditorSearchKeystroke)->Unit(benchmark::kMillisecond);

void BM_ListEditorScrollFrame(benchmark::State& state) {
  Bench b;
  bench::scrollFrames(state, *b.t);
}
BENCHMARK(BM_ListEditorScrollFrame)->Unit(benchmark::kMillisecond);

}  // namespace
