/*
 * Exercises proxy groups: which member counts as selected, lookup of a group by name, JSON
 * reading, delay ordering and card geometry. Lookup builds a name index that lives with the list's
 * first group, so copies sharing the list share the index, and a changed list must get a new one.
 * The lifetime tests count index builds and watch reference counts, which makes them sensitive to
 * extra copies and to calls that detach a list.
 */
#include "verdane/models/app/group_view.h"
#include <gtest/gtest.h>

using namespace ks;
using J = ks::Json;

namespace {
Proxy px(const char* n) { return Proxy{n, "ss", {}, {}}; }
}

TEST(GroupView, SelectedNameByGroupKind) {
  Group url{GroupType::URLTest, {px("A"), px("B")}, QString("B"), {}, {}, {}, "auto"};
  // An automatic group answers with its own now and ignores the name passed in; an empty now falls
  // back to that name.
  EXPECT_EQ(url.currentSelectedName("A"), "B");
  url.now = QString();
  EXPECT_EQ(url.currentSelectedName("A"), "A");
  Group sel{GroupType::Selector, {px("A"), px("C")}, QString("C"), {}, {}, {}, "pick"};
  // A selector prefers the passed name while it is a member. "Z" is not among A and C, so now,
  // "C", is the answer.
  EXPECT_EQ(sel.currentSelectedName("A"), "A");
  EXPECT_EQ(sel.currentSelectedName("Z"), "C");
  sel.now.reset();
  EXPECT_EQ(sel.currentSelectedName(""), "");
  Group open{GroupType::Selector, {}, {}, {}, {}, {}, "open"};
  EXPECT_EQ(open.currentSelectedName("anything"), "anything");
  // Two groups are named "pick". The later one wins, so the lookup gives the Fallback and not the
  // Selector before it.
  QList<Group> groups{url, sel, Group{GroupType::Fallback, {}, {}, {}, {}, "i", "pick"}};
  EXPECT_EQ(GroupsExt::getGroup(groups, "pick")->type, GroupType::Fallback);
  EXPECT_FALSE(GroupsExt::getGroup(groups, "none").has_value());
  EXPECT_EQ(GroupsExt::getGroup(groups, "pick")->type, GroupType::Fallback) << "the second lookup on the same list";
  // A list changed after a lookup, copies of it and other lists each answer for their own groups.
  const QList<Group> before = groups;
  // Writing through the non-const operator detaches groups from before. The changed list must drop
  // its old index: "pick" now finds the Selector that the Fallback had hidden, while before still
  // finds the Fallback.
  groups[2].name = "renamed";
  EXPECT_EQ(GroupsExt::getGroup(groups, "pick")->type, GroupType::Selector);
  EXPECT_EQ(GroupsExt::getGroup(groups, "renamed")->type, GroupType::Fallback);
  EXPECT_EQ(GroupsExt::getGroup(before, "pick")->type, GroupType::Fallback);
  for (int i = 0; i < 6; ++i) {
    QList<Group> other{Group{GroupType::Selector, {}, {}, {}, {}, {}, QString("g%1").arg(i)}};
    EXPECT_TRUE(GroupsExt::getGroup(other, QString("g%1").arg(i)).has_value());
    EXPECT_FALSE(GroupsExt::getGroup(other, "pick").has_value());
  }
  EXPECT_EQ(GroupsExt::getGroup(before, "pick")->type, GroupType::Fallback) << "indexed again after being dropped";
  EXPECT_FALSE(GroupsExt::getGroup(QList<Group>{}, "pick").has_value());
}

TEST(GroupView, NameIndexBuiltOncePerListAndNotKeptPastIt) {
  QList<Group> groups{Group{GroupType::Selector, {}, {}, {}, {}, {}, "a"},
                      Group{GroupType::Fallback, {}, {}, {}, {}, {}, "b"}};
  const size_t start = GroupsExt::nameIndexBuilds();
  EXPECT_EQ(GroupsExt::getGroup(groups, "a")->type, GroupType::Selector);
  EXPECT_EQ(GroupsExt::getGroup(groups, "b")->type, GroupType::Fallback);
  const QList<Group> copy = groups;
  // A lookup that finds nothing uses the shared index too, so it must not add to the build count.
  EXPECT_FALSE(GroupsExt::getGroup(copy, "c").has_value());
  EXPECT_EQ(GroupsExt::nameIndexBuilds(), start + 1) << "lookups on one list and its copies share one index";
  // Many lists looked up in between do not push the first one's index out.
  for (int i = 0; i < 10; ++i) {
    const QList<Group> other{Group{GroupType::Selector, {}, {}, {}, {}, {}, QString("o%1").arg(i)}};
    EXPECT_TRUE(GroupsExt::getGroup(other, QString("o%1").arg(i)).has_value());
  }
  const size_t afterOthers = GroupsExt::nameIndexBuilds();
  // One build for the first list and one for each of the ten others: 1 + 10 = 11.
  EXPECT_EQ(afterOthers, start + 11);
  EXPECT_TRUE(GroupsExt::getGroup(groups, "b").has_value());
  EXPECT_EQ(GroupsExt::nameIndexBuilds(), afterOthers);
  // A group copied out of a looked-up list does not take the list's index along.
  const Group copied = groups.constFirst();
  EXPECT_FALSE(copied.listIndex.index);
  EXPECT_TRUE(groups.constFirst().listIndex.index);
}

// Nothing but its holders keeps a looked-up list: it goes with the last of them, and its index
// with it. The icon text is shared with the group inside the list, so it shows whether the list
// still lives.
TEST(GroupView, ALookedUpListGoesWithItsLastHolder) {
  // The text has to be allocated at run time, because isDetached() below relies on a reference
  // count that static literal data does not have.
  const QString icon = QString::fromUtf8("icon-of-a-list-that-goes");
  std::optional<QList<Group>> held = QList<Group>{Group{GroupType::Selector, {}, {}, {}, {}, icon, "gone"}};
  EXPECT_TRUE(GroupsExt::getGroup(*held, "gone").has_value());
  std::optional<QList<Group>> copy = held;
  EXPECT_TRUE(GroupsExt::getGroup(*copy, "gone").has_value());
  // A weak pointer watches the index without becoming one of its holders.
  const std::weak_ptr<const GroupsExt::NameIndex> index = held->constFirst().listIndex.index;
  held.reset();
  EXPECT_FALSE(index.expired()) << "a copy still holds the list";
  copy.reset();
  EXPECT_TRUE(icon.isDetached()) << "the list is gone with its last holder, though it was looked up";
  EXPECT_TRUE(index.expired()) << "and its index with it";
}

TEST(GroupView, JsonAndDelayOrdering) {
  auto g = Group::fromJson(J::parse(R"({"type":"URLTest","name":"auto","all":[{"name":"a","type":"ss"}],"now":"a"})"));
  EXPECT_EQ(g.type, GroupType::URLTest);
  EXPECT_EQ(g.toJson()["type"], "url-test");
  EXPECT_EQ(g.toJson().size(), 7u);
  EXPECT_ANY_THROW(Group::fromJson(J::parse(R"({"type":"select"})")));
  EXPECT_ANY_THROW(Group::fromJson(J::parse(R"({"name":"x","type":"bogus"})")));

  QList<DelayState> d;
  // Positive delays come first in rising order, then 0, then the negative values. The sort is
  // stable, so equal entries keep their input order; -5 still ends up ahead of -2, which it
  // followed in the input, so the comparison itself must rank -2 last.
  for (int64_t v : {0, 120, -1, 35, -2, -5}) d.append({v, false});
  std::stable_sort(d.begin(), d.end(), [](const auto& a, const auto& b) { return compareDelayStates(a, b) < 0; });
  QList<int64_t> order;
  for (const auto& x : d) order.append(x.delay);
  EXPECT_EQ(order, (QList<int64_t>{35, 120, 0, -1, -5, -2}));
  // With equal delays the entry whose second value is true sorts first.
  EXPECT_LT(compareDelayStates({50, true}, {50, false}), 0);
  EXPECT_EQ(compareDelayStates({50, true}, {50, true}), 0);
}

TEST(GroupView, Geometry) {
  TextStyleHeights h{20, 16, 21, 14};
  EXPECT_EQ(proxyItemHeight(ProxyCardType::standard, h) - proxyItemHeight(ProxyCardType::compact, h), 20);
  EXPECT_EQ(proxyItemHeight(ProxyCardType::loose, h) - proxyItemHeight(ProxyCardType::standard, h), 22);
  EXPECT_EQ(proxyRowExtent(ProxyCardType::standard, h), proxyItemHeight(ProxyCardType::standard, h) + 8);
  EXPECT_EQ(listHeaderHeight(h), 21 + 20 + 2 + 14 + 2);
  QList<Proxy> list;
  for (int i = 0; i < 9; ++i) list.append(px(QByteArray::number(i).constData()));
  // "7" has index 7, and with 3 columns it sits in row 7 / 3 = 2, so the offset is 2 * 100 = 200.
  // A name that is not in the list, or no name, gives no offset instead of 0.
  EXPECT_EQ(selectedRowOffset(3, list, QString("7"), 100), 200);
  EXPECT_FALSE(selectedRowOffset(3, list, QString("x"), 100).has_value());
  EXPECT_FALSE(selectedRowOffset(3, list, std::nullopt, 100).has_value());
}
