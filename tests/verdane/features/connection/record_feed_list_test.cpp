// The keyed feed list's bookkeeping: rows keep their stripes and are found again at their new
// index when entries drop at the head, keys of dropped entries are gone, and a list that shares
// nothing with the last one starts its stripes over.
#include "verdane/features/connection/record_feed_list.h"

#include "platform/toolkit/widgets/keyed_subtree.h"

#include <gtest/gtest.h>

namespace ks::features {
namespace {

RowKey keyOf(const QString& s) { return RowKey::ofText(s); }

QList<QString> names(int from, int to) {
  QList<QString> out;
  for (int i = from; i < to; ++i) out << QStringLiteral("r%1").arg(i);
  return out;
}

TEST(RecordFeedList, RowsKeepStripesAndAreFoundAfterTheHeadDrops) {
  FeedListKeys<QString> keys(&keyOf);
  keys.take(names(0, 10));
  std::vector<bool> before;
  for (int i = 0; i < 10; ++i) {
    keys.note(i);
    before.push_back(keys.odd(i));
  }
  // The two oldest drop, two new arrive.
  keys.take(names(2, 12));
  EXPECT_EQ(keys.shift(), 2);
  for (int i = 2; i < 10; ++i) {
    const auto at = keys.indexOf(keyOf(QStringLiteral("r%1").arg(i)));
    ASSERT_TRUE(at.has_value()) << i;
    EXPECT_EQ(*at, i - 2);
    EXPECT_EQ(keys.odd(*at), before[size_t(i)]) << i;
  }
  EXPECT_FALSE(keys.indexOf(keyOf("r0")).has_value());
  EXPECT_FALSE(keys.indexOf(keyOf("r1")).has_value());
  // A key never built is found through the full index.
  EXPECT_EQ(keys.indexOf(keyOf("r11")), 9);
  EXPECT_FALSE(keys.indexOf(keyOf("nowhere")).has_value());
}

TEST(RecordFeedList, TheSameListChangesNothingAndAFreshOneRestartsTheStripes) {
  FeedListKeys<QString> keys(&keyOf);
  const QList<QString> first = names(0, 5);
  keys.take(first);
  keys.take(names(3, 8));
  EXPECT_TRUE(keys.odd(0));  // r3 was odd and stays so
  const QList<QString> same = keys.items();
  keys.take(same);
  EXPECT_EQ(keys.shift(), 3);
  keys.take(names(100, 103));
  EXPECT_EQ(keys.shift(), 0);
  EXPECT_FALSE(keys.odd(0));
  keys.take({});
  EXPECT_FALSE(keys.indexOf(keyOf("r100")).has_value());
}

// The list's wrapper of a row stays the same object while the row view does, so the list's slot
// sees the very view it holds; another row view under the key gets a new wrapper, and a key no
// item list asked for in two turns is let go.
TEST(RecordFeedList, AWrapperIsKeptWhileItsRowViewIsTheSame) {
  detail::FeedRowWrappers wrappers;
  const RowKey a = keyOf("a"), b = keyOf("b");
  const tk::ViewPtr rowA = tk::mk<tk::KeyedSubtree>(nullptr, nullptr), rowB = tk::mk<tk::KeyedSubtree>(nullptr, nullptr);
  const tk::ViewPtr first = wrappers.wrap(a, rowA);
  EXPECT_EQ(wrappers.wrap(a, rowA), first);
  const tk::ViewPtr forB = wrappers.wrap(b, rowB);
  EXPECT_NE(forB, first);
  wrappers.turn();
  EXPECT_EQ(wrappers.wrap(a, rowA), first);  // from the list before
  const tk::ViewPtr other = wrappers.wrap(b, tk::mk<tk::KeyedSubtree>(nullptr, nullptr));
  EXPECT_NE(other, forB);
  wrappers.turn();
  wrappers.turn();  // two turns without a, b
  EXPECT_NE(wrappers.wrap(a, rowA), first);
}

}  // namespace
}  // namespace ks::features
