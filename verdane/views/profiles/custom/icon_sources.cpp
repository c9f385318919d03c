/*
 * Turns icon sets and recorded URLs into the picker's sources, then derives the opening source,
 * the search hits and the current icon's text. iconSourcesOf takes set matches that are already
 * scored, scores the recorded icons itself and puts the suggestions ahead of the sets;
 * initialIconSourceKey and searchIconSources depend on that order. Search and description share
 * iconTileLabel, so both work on the same text. No state is kept between calls.
 */
#include "verdane/views/profiles/custom/icon_sources.h"

#include "platform/base/text_utils.h"
#include "verdane/widgets/target_icon.h"

#include <QSet>
#include <QUrl>
#include <exception>

namespace ks::views {

QList<IconSetIcon> allSetIcons(const QList<IconSet>& sets) {
  QList<IconSetIcon> out;
  for (const IconSet& s : sets) out += s.icons;
  return out;
}

QList<IconSource> iconSourcesOf(const QList<IconSet>& sets, const QStringList& recordUrls,
                                const QList<ScoredIcon>& setMatches, const QString& name,
                                const QString& suggestedTitle) {
  QList<IconSetIcon> records;
  records.reserve(recordUrls.size());
  for (const QString& url : recordUrls) records << widgets::recordIcon(db::IconRecord{url, 0});
  QList<ScoredIcon> candidates = setMatches;
  candidates += scoreFor(records, name);
  // Ranked as one list, so recorded icons compete with set icons on score instead of trailing
  // them.
  QList<IconSetIcon> suggested = rankIconMatches(candidates);
  QSet<QString> urls;
  for (const IconSetIcon& i : suggested) urls.insert(i.url);
  for (const IconSetIcon& r : records)
    if (!urls.contains(r.url)) {
      // Inserting here also drops a URL that recordUrls holds twice.
      urls.insert(r.url);
      suggested << r;
    }
  QList<IconSource> out;
  if (!suggested.isEmpty()) out.push_back({kSuggestedSource, suggestedTitle, suggested});
  for (const IconSet& s : sets)
    if (!s.icons.isEmpty()) out.push_back({QString::number(s.id), s.name, s.icons});
  return out;
}

std::optional<QString> initialIconSourceKey(const QList<IconSource>& sources, const QString& value) {
  if (sources.isEmpty()) return std::nullopt;
  if (!value.isEmpty())
    for (const IconSource& s : sources) {
      // Suggestions can repeat a set's icon, so matching them would hide the set that holds it. A
      // value found in no set falls through to the front source.
      if (s.key == kSuggestedSource) continue;
      for (const IconSetIcon& i : s.icons)
        if (i.url == value) return s.key;
    }
  return sources.front().key;
}

QString iconTileLabel(const IconSetIcon& icon, const QString& localImageText) {
  return icon.name.isEmpty() ? localImageText : iconLabel(icon);
}

QList<IconSource> searchIconSources(const QList<IconSource>& sources, const SearchQuery& query,
                                    const QString& localImageText) {
  QList<IconSource> out;
  QSet<QString> shown;
  for (const IconSource& s : sources) {
    IconSource kept{s.key, s.title, {}};
    for (const IconSetIcon& i : s.icons) {
      // The first source to show a URL keeps it, so an icon in both the suggestions and a set
      // appears under the suggestions.
      if (shown.contains(i.url)) continue;
      if (!query.matchesText(iconTileLabel(i, localImageText).toLower())) continue;
      shown.insert(i.url);
      kept.icons << i;
    }
    if (!kept.icons.isEmpty()) out << kept;
  }
  return out;
}

IconDescription describeIcon(const QString& value, const QList<IconSet>& sets, const QString& localImageText) {
  for (const IconSet& s : sets)
    for (const IconSetIcon& i : s.icons)
      if (i.url == value) return {iconTileLabel(i, localImageText), s.name};
  if (value.startsWith(QStringLiteral("data:"), Qt::CaseInsensitive)) return {localImageText, std::nullopt};
  const QString file = urlFileName(value);
  const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
  // A leading dot starts no extension: ".png" stays whole, while "a.b.png" gives "a.b".
  const QString stem = dot > 0 ? file.left(dot) : file;
  IconDescription d{stem.trimmed().isEmpty() ? value : stem, std::nullopt};
  const QUrl url(value, QUrl::StrictMode);
  if (url.isValid() && !url.host().isEmpty()) d.subtitle = url.host();
  return d;
}

IconMatchResult matchIconNamesJob(IconMatchJob job) {
  IconMatchResult out;
  try {
    out.matches = matchIconNames(job.names, job.wanted);
  } catch (const std::exception& e) {
    // The error text travels in the result, with matches left empty.
    out.error = QString::fromUtf8(e.what());
  }
  return out;
}

}  // namespace ks::views
