// What the icon picker offers: suggestions ranked against the group's name, the sources, the
// source opened first, search and the current icon's description.
#include "verdane/views/profiles/custom/icon_sources.h"

#include <gtest/gtest.h>

namespace ks::views {
namespace {

IconSetIcon icon(const QString& name, const QString& url) {
  IconSetIcon i;
  i.name = name;
  i.url = url;
  return i;
}
IconSet set(int64_t id, const QString& name, QList<IconSetIcon> icons) {
  IconSet s;
  s.id = id;
  s.name = name;
  s.icons = std::move(icons);
  return s;
}
QStringList urls(const QList<IconSetIcon>& icons) {
  QStringList out;
  for (const auto& i : icons) out << i.url;
  return out;
}

TEST(IconSources, SuggestionsRankedByScoreThenLength) {
  const QList<IconSet> sets{set(1, "Set", {icon("netflix.png", "u/netflix"), icon("media.png", "u/media"),
                                           icon("med.png", "u/med"), icon("mediaplayer.png", "u/mediaplayer"),
                                           icon("other.png", "u/other")})};
  // Group "Media": equal name 3, "med" inside it 2, "mediaplayer" holding it 1.
  const auto matches = scoreFor(allSetIcons(sets), "Media");
  const auto sources = iconSourcesOf(sets, {"https://x.test/a/Media.svg", "u/media"}, matches, "Media", "Suggested");
  ASSERT_EQ(sources.size(), 2);
  EXPECT_EQ(sources[0].key, kSuggestedSource);
  EXPECT_EQ(urls(sources[0].icons), (QStringList{"u/media", "https://x.test/a/Media.svg", "u/med", "u/mediaplayer"}));
  EXPECT_EQ(sources[1].key, "1");

  // Records alone: every recorded icon is suggested, in record order; none at all: no source.
  const auto recordsOnly = iconSourcesOf({}, {"https://a.test/x.png", "data:image/png;base64,AA"}, {}, "", "S");
  ASSERT_EQ(recordsOnly.size(), 1);
  EXPECT_EQ(recordsOnly[0].icons[0].name, "x.png");
  EXPECT_EQ(recordsOnly[0].icons[1].name, "") << "a data URI has no name";
  EXPECT_TRUE(iconSourcesOf({set(2, "Empty", {})}, {}, {}, "x", "S").isEmpty());
}

TEST(IconSources, OpeningSourceSearchAndDescription) {
  const QList<IconSet> sets{set(1, "One", {icon("a.png", "u/a")}), set(2, "Two", {icon("b_c.png", "u/b")})};
  QList<IconSource> sources = iconSourcesOf(sets, {"u/b"}, {}, "", "Suggested");
  EXPECT_EQ(initialIconSourceKey(sources, "u/b"), QString("2")) << "the set that holds the value";
  EXPECT_EQ(initialIconSourceKey(sources, "u/none"), QString(kSuggestedSource));
  EXPECT_EQ(initialIconSourceKey(sources, ""), QString(kSuggestedSource));
  EXPECT_EQ(initialIconSourceKey({}, "u/b"), std::nullopt);

  // Each icon at most once, the suggested copy first; a copy the suggestions did not show (its
  // recorded name does not match) still shows under its set.
  const auto found = searchIconSources(sources, SearchQuery("b"), "Local image");
  ASSERT_EQ(found.size(), 1);
  EXPECT_EQ(found[0].key, kSuggestedSource);
  const auto bySet = searchIconSources(sources, SearchQuery("c"), "Local image");
  ASSERT_EQ(bySet.size(), 1);
  EXPECT_EQ(bySet[0].key, "2");
  EXPECT_EQ(iconTileLabel(sets[1].icons[0], "Local image"), "b c");
  EXPECT_TRUE(searchIconSources(sources, SearchQuery("zzz"), "L").isEmpty());

  struct Case {
    QString value;
    IconDescription d;
  } cases[] = {
      {"u/a", {"a", QString("One")}},
      {"data:image/png;base64,AA", {"Local image", std::nullopt}},
      {"https://cdn.test/icons/Hong_Kong.png", {"Hong_Kong", QString("cdn.test")}},
      {"https://cdn.test/", {"https://cdn.test/", QString("cdn.test")}},
  };
  for (const Case& c : cases) EXPECT_EQ(describeIcon(c.value, sets, "Local image"), c.d) << c.value.toStdString();
}

}  // namespace
}  // namespace ks::views
