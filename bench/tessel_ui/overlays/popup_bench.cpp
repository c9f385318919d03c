// Frames of the kit's floating surfaces at 1280 x 720 in software rendering, DPR 1 and 2: three
// stacked banners dropping in over a page, a popup menu opening at its anchor, a submenu unfolding.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/routes.h"
#include "tessel_ui/overlays/banner.h"
#include "tessel_ui/overlays/popup.h"
#include "tessel_ui/overlays/popup_menu.h"
#include "tessel_ui/theme/theme.h"

#include "bench/tessel_ui/support/bench_page.h"
#include "platform/system/process_memory.h"

#include <benchmark/benchmark.h>


namespace {

tessel::BannerHostState* hostIn(tk::test::Tester& t) {
  for (tk::Element* e : t.elements(tk::test::byType<tessel::BannerHost>()))
    if (auto* se = dynamic_cast<tk::StatefulElement*>(e)) return dynamic_cast<tessel::BannerHostState*>(se->state());
  return nullptr;
}

// One frame (build, layout, paint, raster) while three banners drop in; each round dismisses
// them and shows three new ones.
void stackedBannersDropFrame(benchmark::State& state) {
  tk::test::Tester t({1280, 720}, double(state.range(0)));
  tessel::ThemeDataOptions o;
  o.fontFamily = "DejaVu Sans";
  o.fontFamilyFallback = QStringList{};
  auto page = tk::mk<tk::ColoredBox>(tessel::Color(1, 0.95, 0.95, 0.97), tk::SizedBox::expand());
  t.pumpView(tk::mk<tessel::Theme>(tessel::ThemeData::create(o), tk::mk<tessel::BannerHost>(true, 0, page)));
  tessel::BannerHostState* host = hostIn(t);
  int round = 0, frame = 0;
  for (auto _ : state) {
    if (frame == 0) {
      state.PauseTiming();
      for (const auto& e : std::vector<tessel::BannerEntry>(host->entries())) host->dismiss(e.id());
      t.pumpAndSettle();
      for (int i = 0; i < 3; ++i)
        host->show(QString("Profile %1 updated with %2 rules").arg(round).arg(i), tessel::BannerLevel(i % 4));
      ++round;
      state.ResumeTiming();
    }
    t.pump(tk::ms(16));
    benchmark::DoNotOptimize(t.renderToImage().constBits());
    frame = (frame + 1) % 20;  // the drop settles in about 20 frames
  }
}
BENCHMARK(stackedBannersDropFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Eight rows "Proxy group 0".."7"; with a section, the last three under "Mode", one checked.
std::vector<tessel::PopupMenuItemPtr> proxyGroupRows(bool withSection) {
  std::vector<tessel::PopupMenuItemPtr> items;
  for (int i = 0; i < 8; ++i) {
    auto item = std::make_shared<tessel::PopupMenuItem>();
    item->label = QString("Proxy group %1").arg(i);
    item->onTap = [] {};
    if (withSection && i >= 5) item->checked = i == 6;
    if (withSection && i == 5) item->section = tessel::PopupMenuSection{QString("Mode")};
    items.push_back(item);
  }
  return items;
}

// One frame of a popup menu of eight rows (a section, check marks) opening over 450 ms, or
// returning into its anchor; at DPR 1 and 2, glass off and on. Each round opens a new route.
void menuFrame(benchmark::State& state, bool returning) {
  tk::test::Tester t({1280, 720}, double(state.range(0)));
  auto navKey = tessel::bench::pumpNavigatorPage(t, state.range(1) != 0);
  std::vector<tessel::PopupMenuItemPtr> items = proxyGroupRows(true);
  int frame = 0;
  for (auto _ : state) {
    if (frame == 0) {
      state.PauseTiming();
      if (navKey->currentState()->canPop()) navKey->currentState()->pop();
      t.pumpAndSettle();
      auto route = std::make_shared<tessel::AnchoredPopupRoute>(
          [] { return std::optional<tk::Rect>(tk::Rect{900, 80, 1000, 120}); }, "Close",
          [items](tk::BuildContext&) { return tk::mk<tessel::PopupMenu>(items); }, tessel::PopupPlacement::overAnchorEnd);
      navKey->currentState()->push(route);
      if (returning) {
        t.pumpAndSettle();
        navKey->currentState()->pop();
      }
      state.ResumeTiming();
    }
    t.pump(tk::ms(16));
    benchmark::DoNotOptimize(t.renderToImage().constBits());
    frame = (frame + 1) % (returning ? 18 : 28);  // the opening lasts 450 ms, the return less
  }
}
void menuOpeningFrame(benchmark::State& state) { menuFrame(state, false); }
void menuReturnFrame(benchmark::State& state) { menuFrame(state, true); }
BENCHMARK(menuOpeningFrame)->Args({1, 0})->Args({2, 0})->Args({1, 1})->Args({2, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(menuReturnFrame)->Args({1, 0})->Args({2, 0})->Args({1, 1})->Args({2, 1})->Unit(benchmark::kMillisecond);

// One frame of a submenu unfolding out of its row (over the root card, which shrinks and dims),
// at DPR 1 and 2, glass off and on; each round folds it back and unfolds it again.
void submenuUnfoldFrame(benchmark::State& state) {
  tk::test::Tester t({1280, 720}, double(state.range(0)));
  auto navKey = tessel::bench::pumpNavigatorPage(t, state.range(1) != 0);
  std::vector<tessel::PopupMenuItemPtr> items = proxyGroupRows(false);
  auto parent = std::make_shared<tessel::PopupMenuItem>();
  parent->label = "Outbound mode";
  for (int i = 0; i < 6; ++i) {
    auto child = std::make_shared<tessel::PopupMenuItem>();
    child->label = QString("Mode %1").arg(i);
    child->onTap = [] {};
    child->checked = i == 1;
    parent->children.push_back(child);
  }
  items.insert(items.begin() + 2, parent);
  navKey->currentState()->push(std::make_shared<tessel::AnchoredPopupRoute>(
      [] { return std::optional<tk::Rect>(tk::Rect{900, 80, 1000, 120}); }, "Close",
      [items](tk::BuildContext&) { return tk::mk<tessel::PopupMenu>(items); }, tessel::PopupPlacement::overAnchorEnd));
  t.pumpAndSettle();
  t.tap(tk::test::byText("Outbound mode"));
  t.pumpAndSettle();
  int frame = 0;
  for (auto _ : state) {
    if (frame == 0) {
      state.PauseTiming();
      // A back request folds an open submenu; the tap on its row unfolds it again.
      navKey->currentState()->maybePop();
      t.pumpAndSettle();
      t.tap(tk::test::byText("Outbound mode"));
      state.ResumeTiming();
    }
    t.pump(tk::ms(16));
    benchmark::DoNotOptimize(t.renderToImage().constBits());
    frame = (frame + 1) % 27;  // the unfold's spring settles in about 420 ms
  }
}
BENCHMARK(submenuUnfoldFrame)->Args({1, 0})->Args({2, 0})->Args({1, 1})->Args({2, 1})->Unit(benchmark::kMillisecond);

// The width of a lazily built menu of 100 rows whose labels were never measured (the cache
// cold): aim under 2 ms.
void lazyMenuColdMeasure(benchmark::State& state) {
  tk::test::Tester t({1280, 720}, 1.0);
  tessel::ThemeDataOptions o;
  o.fontFamily = "DejaVu Sans";
  o.fontFamilyFallback = QStringList{};
  tk::BuildContext* context = nullptr;
  t.pumpView(tk::mk<tessel::Theme>(tessel::ThemeData::create(o), tk::mk<tk::Builder>([&context](tk::BuildContext& c) {
    context = &c;
    return tk::SizedBox::expand();
  })));
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<tessel::PopupMenuItemPtr> items;
    for (int i = 0; i < 100; ++i) {
      auto item = std::make_shared<tessel::PopupMenuItem>();
      item->label = QString("Proxy group %1.%2").arg(round).arg(i);
      item->trailing = QString::number(round * 100 + i);
      item->onTap = [] {};
      items.push_back(item);
    }
    ++round;
    state.ResumeTiming();
    benchmark::DoNotOptimize(tessel::popupMenuLazyWidthOf(*context, items));
  }
}
BENCHMARK(lazyMenuColdMeasure)->Unit(benchmark::kMillisecond);

// Resident memory after 1,000 openings and closings of a menu, against the first 100 (the
// caches warm): the counter `growthKiB` should stay near zero.
long residentKiB() { return long(ks::sys::currentResidentBytes().value_or(0) / 1024); }

void menuOpenCloseCycles(benchmark::State& state) {
  tk::test::Tester t({1280, 720}, 1.0);
  auto navKey = tessel::bench::pumpNavigatorPage(t);
  std::vector<tessel::PopupMenuItemPtr> items = proxyGroupRows(false);
  auto cycle = [&] {
    auto route = std::make_shared<tessel::AnchoredPopupRoute>(
        [] { return std::optional<tk::Rect>(tk::Rect{900, 80, 1000, 120}); }, "Close",
        [items](tk::BuildContext&) { return tk::mk<tessel::PopupMenu>(items); }, tessel::PopupPlacement::overAnchorEnd);
    route->sourceImage = std::make_shared<tessel::AnchorPicture>(QImage(100, 40, QImage::Format_ARGB32_Premultiplied));
    navKey->currentState()->push(route);
    t.pump();
    t.pump(tk::ms(250));
    t.pump(tk::ms(250));
    navKey->currentState()->pop();
    t.pump();
    t.pump(tk::ms(300));
    t.pump(tk::ms(300));
  };
  for (auto _ : state) {
    for (int i = 0; i < 100; ++i) cycle();
    const long warm = residentKiB();
    for (int i = 0; i < 900; ++i) cycle();
    state.counters["growthKiB"] = double(residentKiB() - warm);
  }
}
BENCHMARK(menuOpenCloseCycles)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
