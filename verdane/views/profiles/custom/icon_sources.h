#pragma once
// What the icon picker offers: the suggestions ranked against a group's name from the icon sets
// and the recently used icons, one source per icon set, the source opened first, the search
// results and the description of the current icon. Pure functions over values.
#include "verdane/models/app/model_utils.h"
#include "verdane/models/app/record_query.h"
#include "verdane/models/app/stored_items.h"

#include <QList>
#include <QString>
#include <optional>

namespace ks::views {

// The key of the suggestions source; icon sets use their id.
inline const QString kSuggestedSource = QStringLiteral("recommended");
// From this many icons on the set icons are scored in a background worker.
inline constexpr qsizetype kBackgroundIconScoring = 1000;

struct IconSource {
  QString key;
  QString title;
  QList<IconSetIcon> icons;
  friend bool operator==(const IconSource& a, const IconSource& b) {
    return a.key == b.key && a.title == b.title && a.icons == b.icons;
  }
};

// Every icon of every set, set after set.
QList<IconSetIcon> allSetIcons(const QList<IconSet>& sets);

// The sources: "Suggested" (the ranked set matches and recorded icons, then the other recorded
// icons; only when not empty), then one per icon set that holds icons.
QList<IconSource> iconSourcesOf(const QList<IconSet>& sets, const QStringList& recordUrls,
                                const QList<ScoredIcon>& setMatches, const QString& name,
                                const QString& suggestedTitle);
// The source the picker opens on: with a current value the first set holding exactly that URL,
// else the first source; none without sources.
std::optional<QString> initialIconSourceKey(const QList<IconSource>& sources, const QString& value);
// The sources filtered by the query on the icons' labels; an icon another source already showed
// is left out, and sources left empty are dropped.
QList<IconSource> searchIconSources(const QList<IconSource>& sources, const SearchQuery& query,
                                    const QString& localImageText);
// The label shown under a tile: the name's stem with blanks for underscores, or `localImageText`.
QString iconTileLabel(const IconSetIcon& icon, const QString& localImageText);

struct IconDescription {
  QString title;
  std::optional<QString> subtitle;
  friend bool operator==(const IconDescription&, const IconDescription&) = default;
};
// The current icon's card: the first set icon of that URL (label, set name); a "data:" URI; or
// the URL's file stem (the value itself when blank) and host.
IconDescription describeIcon(const QString& value, const QList<IconSet>& sets, const QString& localImageText);

// The set matches computed in a worker: names and the wanted name in, matches out; a failure is
// returned as its text.
struct IconMatchJob {
  QStringList names;
  QString wanted;
};
struct IconMatchResult {
  QList<IconNameMatch> matches;
  std::optional<QString> error;
};
IconMatchResult matchIconNamesJob(IconMatchJob job);

}  // namespace ks::views
