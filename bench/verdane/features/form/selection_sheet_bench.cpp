// The selection sheet of 5,000 values in a form sheet at 1280 x 720, software rendering: a search
// keystroke to its painted frame (the query alternates between two texts, so every frame filters
// all values and lays the matches out anew), and one frame of scrolling by 64 px. Aim: under 8 ms.
// The keystroke reaches the focused field through the input method, as a keyboard's does; a tap
// on the field before each one (BM_TapAndSearchKeystroke) also swells the field under it.
#include "platform/toolkit/services/text_input.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/app.h"
#include "tessel_ui/overlays/search_field.h"
#include "tessel_ui/overlays/sheet.h"
#include "tessel_ui/theme/scopes.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/features/form/selection_sheet.h"
#include "verdane/l10n/ui_localizations.h"
#include "verdane/ui/scaffold.h"

#include "bench/verdane/features/form/frame_loops.h"
#include <benchmark/benchmark.h>

namespace {

using namespace ks;

struct Bench {
  sc::Container container;
  std::unique_ptr<tk::test::Tester> t;
  Bench() {
    t = std::make_unique<tk::test::Tester>(tk::Size{1280, 720});
    tessel::TesselAppSettings s;
    s.builder = [](tk::BuildContext&, tk::ViewPtr child) -> tk::ViewPtr {
      return tk::mk<tessel::ViewScope>(tk::Size{1280, 720}, false, tk::Size{0, 0}, child);
    };
    s.home = ui::baseScaffold("Group", tk::SizedBox::expand());
    s.theme = tessel::ThemeData::create();
    s.locale = QLocale(QLocale::English);
    s.localizationsDelegates = {tessel::uiLocalizationsDelegate(kitLabelsFor), tk::widgetsLocalizationsDelegate()};
    t->pumpView(tk::mk<tk::ProviderScope>(tk::mk<tessel::TesselApp>(std::move(s)), &container));
    t->pumpAndSettle();
    features::SelectionSheet<QString> sheet;
    sheet.title = "Proxy";
    std::vector<QString> first, second;
    for (int i = 0; i < 2500; ++i) first.push_back(QStringLiteral("Hong Kong %1").arg(i));
    for (int i = 0; i < 2500; ++i) second.push_back(QStringLiteral("Tokyo %1").arg(i));
    auto region = [](tk::BuildContext&, const QString& v) -> std::optional<QString> {
      return v.startsWith(u'H') ? QStringLiteral("Asia, relay") : QStringLiteral("Japan, direct");
    };
    sheet.sections = {{QStringLiteral("Relays"), first, region}, {QStringLiteral("Direct"), second, region}};
    sheet.itemLabel = [](const QString& v) { return v; };
    sheet.onSelected = [](const QString&) {};
    const tk::ViewPtr v = sheet.view();
    tk::BuildContext* home = t->element(tk::test::byText("Group"));
    auto shown = tessel::showFormSheet([v](tk::BuildContext&) { return v; }, *home);
    t->pumpAndSettle();
  }
};

void BM_SearchKeystroke(benchmark::State& state) {
  Bench b;
  b.t->tap(tk::test::byType<tessel::SearchField>());
  b.t->pumpAndSettle();
  tk::TextInputProxy* input = tk::TextInputProxy::instance();
  if (!input || !input->client()) return state.SkipWithError("the search field took no focus");
  bench::searchKeystrokeFrames(state, *b.t, QStringLiteral("kong 12"), QStringLiteral("kong 1"), [input](const QString& q) {
    input->client()->updateEditingValue(tk::TextEditingValue{q, tk::TextSelection::collapsed(int(q.size()))});
  });
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond);

void BM_TapAndSearchKeystroke(benchmark::State& state) {
  Bench b;
  bench::searchKeystrokeFrames(state, *b.t, QStringLiteral("kong 12"), QStringLiteral("kong 1"), [&b](const QString& q) {
    b.t->enterText(tk::test::byType<tessel::SearchField>(), q);
  });
}
BENCHMARK(BM_TapAndSearchKeystroke)->Unit(benchmark::kMillisecond);

void BM_ScrollFrame(benchmark::State& state) {
  Bench b;
  bench::scrollFrames(state, *b.t);
}
BENCHMARK(BM_ScrollFrame)->Unit(benchmark::kMillisecond);

}  // namespace
