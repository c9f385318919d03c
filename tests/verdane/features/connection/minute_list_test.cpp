// The minute-grouped list views: newest minute at the top with each header over its records,
// the empty and no-result states, hover only over a non-empty list (and again after the first
// record arrives under the pointer), following at the newest end and leaving it, the scrollbar's
// time hint, with pictures light and dark, glass off and on.
#include "tests/support/gallery.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/listenable_builder.h"
#include "platform/toolkit/widgets/scroll_controller.h"
#include "platform/toolkit/widgets/scroll_position.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/surfaces/liquid_glass_host.h"
#include "tessel_ui/theme/kit_scopes.h"
#include "tessel_ui/theme/scopes.h"
#include "tests/verdane/widgets/harness.h"
#include "verdane/features/connection/minute_list.h"
#include "verdane/widgets/record_rows.h"

#include <gtest/gtest.h>

using namespace ks;
using namespace ks::features;
namespace wt = ks::widgets::testing;
using tk::test::byText;
using tk::test::byType;
using tk::test::Tester;

namespace {

struct Rec {
  QString id;
  QDateTime start;
  bool operator==(const Rec&) const = default;
};

const QDateTime kNow = QDateTime(QDate(2026, 12, 28), QTime(10, 30, 0));

// `n` records a minute apart from 10:00, oldest first; `perMinute` in each minute.
QList<Rec> records(int minutes, int perMinute) {
  QList<Rec> out;
  for (int m = 0; m < minutes; ++m)
    for (int k = 0; k < perMinute; ++k)
      out.append({QString("r%1-%2").arg(m).arg(k), kNow.addSecs(-30 * 60 + m * 60 + k)});
  return out;
}

std::shared_ptr<const MinuteRows<Rec>> rowsOf(const QList<Rec>& list) {
  return std::make_shared<GroupedMinuteRows<Rec>>(recordMinuteGroups<Rec>(list, [](const Rec& r) { return r.start; }, kNow),
                                                  [](const Rec& r) { return RowKey::ofText(r.id); });
}

struct Feed {
  QList<Rec> list;
  bool following = false, narrowed = false;
  std::vector<bool> hovers;
  int leaves = 0, follows = 0;
  tk::ScrollController controller;

  // Bumped to rebuild the feed with the fields as they are then (the page route is built once).
  tk::ValueNotifier<int> version{0};
  void changed() { version.setValue(version.value() + 1); }

  tk::ViewPtr feedView() {
    FeedViewConfig c;
    c.isEmpty = list.isEmpty();
    c.narrowed = narrowed;
    auto empty = std::make_shared<tessel::NullStatus>(tessel::searchIllustration());
    empty->label = "No requests yet";
    c.emptyStatus = empty;
    c.controller = &controller;
    auto copy = list;
    c.timeAtFraction = [copy](double x) -> std::optional<QDateTime> {
      auto r = recordAtFraction(copy, x);
      if (!r) return std::nullopt;
      return r->start;
    };
    c.following = following;
    c.onLeaveEnd = [this] { ++leaves; following = false; };
    c.onFollow = [this] { ++follows; following = true; };
    c.onHover = [this](bool h) { hovers.push_back(h); };
    c.keepAlive = true;
    return tk::mk<RecordFeedView<Rec>>(
        rowsOf(list),
        [](tk::BuildContext&, const Rec& r) -> tk::ViewPtr {
          return tk::mk<tk::SizedBox>(-1, 44, tk::mk<tk::Text>(r.id));
        },
        c);
  }

  tk::ViewPtr view(tessel::Brightness b = tessel::Brightness::light, bool glass = false) {
    auto feed = tk::ValueListenableBuilder<int>(
        &version, [this](tk::BuildContext&, const int&, const tk::ViewPtr&) -> tk::ViewPtr { return feedView(); });
    tk::ViewPtr page = wt::appAround(tk::mk<tessel::ViewScope>(tk::Size{420, 400}, false, tk::Size{0, 0}, feed), b);
    if (glass) page = tk::mk<tessel::LiquidGlassScope>(true, tessel::LiquidGlassQuality::ultra, tk::mk<tessel::LiquidGlassHost>(true, page));
    return page;
  }
};

}  // namespace

TEST(RecordMinuteList, NewestMinuteOnTopEachHeaderOverItsRecords) {
  Feed f;
  f.list = records(2, 2);
  Tester t({420, 400});
  t.pumpView(f.view());
  t.pumpAndSettle();
  // Minutes 10:00 and 10:01; on screen from the top: header 10:01, its newest then older, header 10:00.
  const double h2 = t.globalRect(byText("10:01  2")).top;
  const double newest = t.globalRect(byText("r1-1")).top;
  const double older = t.globalRect(byText("r1-0")).top;
  const double h1 = t.globalRect(byText("10:00  2")).top;
  EXPECT_LT(h2, newest);
  EXPECT_LT(newest, older);
  EXPECT_LT(older, h1);
  // The list starts at the top of its place (shrink-wrapped, not at the bottom).
  EXPECT_LT(h2, 30);
}

TEST(RecordFeedView, EmptyShowsItsStateOrTheNoResultState) {
  for (bool narrowed : {false, true}) {
    Feed f;
    f.narrowed = narrowed;
    Tester t({420, 400});
    t.pumpView(f.view());
    t.pumpAndSettle();
    EXPECT_EQ(t.exists(byText("No requests yet")), !narrowed);
    EXPECT_EQ(t.exists(byText("No matching results")), narrowed);
  }
}

TEST(RecordFeedView, HoverIsReportedOnlyOverANonEmptyListAndAgainWhenTheFirstRecordArrives) {
  Feed f;
  Tester t({420, 400});
  t.pumpView(f.view());
  t.pumpAndSettle();
  t.hover({200, 200});
  t.pump();
  ASSERT_FALSE(f.hovers.empty());
  EXPECT_FALSE(f.hovers.back());
  f.list = records(1, 1);
  f.changed();
  t.pump();
  t.pump();
  EXPECT_TRUE(f.hovers.back());
  t.hover({-5, -5});  // leaves the window
  t.pump();
  EXPECT_FALSE(f.hovers.back());
}

TEST(RecordFeedView, AListThatOpensAtItsEndFollowsAtOnce) {
  // Short content: the one position is at its end from the start, so the view asks to follow.
  Feed f;
  f.list = records(1, 2);
  Tester t({420, 400});
  t.pumpView(f.view());
  t.pumpAndSettle();
  EXPECT_EQ(f.follows, 1);
  EXPECT_TRUE(f.following);
}

TEST(RecordFeedView, FollowingKeepsTheNewestInViewAndScrollingAwayLeaves) {
  Feed f;
  f.list = records(10, 3);
  f.following = true;
  Tester t({420, 400});
  t.pumpView(f.view());
  t.pumpAndSettle();
  ASSERT_TRUE(t.exists(byText("r9-2")));
  EXPECT_LT(t.globalRect(byText("r9-2")).top, 80);
  EXPECT_FALSE(t.exists(byText("r0-0")));
  // Growth while following keeps the newest records at the top.
  f.list.append({"new", kNow.addSecs(-30 * 60 + 9 * 60 + 30)});
  f.changed();
  t.pumpAndSettle();
  ASSERT_TRUE(t.exists(byText("new")));
  EXPECT_LT(t.globalRect(byText("new")).top, 80);
  // Dragging up brings older records in and leaves the newest end.
  t.drag(byText("r9-0"), {0, -250});
  t.pumpAndSettle();
  EXPECT_GE(f.leaves, 1);
  EXPECT_FALSE(f.following);
}

TEST(RecordFeedView, ScrollbarHintIsTheTimeAtTheFraction) {
  EXPECT_EQ(feedTimeHint(std::nullopt), "");
  const QDateTime at(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::LocalTime);
  EXPECT_EQ(feedTimeHint(at), "2026-01-02 03:04:05");
}

TEST(RecordFeedView, Pictures) {
  for (auto b : {tessel::Brightness::light, tessel::Brightness::dark}) {
    for (bool glass : {false, true}) {
      for (int n : {0, 4}) {
        Feed f;
        f.list = records(n, 2);
        f.following = true;
        Tester t({420, 400});
        t.pumpView(f.view(b, glass));
        t.pumpAndSettle();
        QImage img = t.renderToImage();
        img.save(QString((kstest::galleryFolder("inspector-rows") + "/minute_list_%1_%2_%3.png"))
                     .arg(b == tessel::Brightness::light ? "light" : "dark", glass ? "glass" : "plain", n ? "rows" : "empty"));
        if (n) {
          // Following: the newest minute's header is on top, indented by the page and row insets.
          const tk::Rect newest = t.globalRect(byText("10:03  2"));
          EXPECT_DOUBLE_EQ(newest.left, 40);
          EXPECT_GE(newest.top, 0);
          EXPECT_LT(newest.top, 40);
        }
      }
    }
  }
}
