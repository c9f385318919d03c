#pragma once
// The knowledge base: the operator's help articles in the user's language, listed by category,
// and one article with its body as panel rich text (links open only for http and https). Reads
// the app's language setting and the panel (`supportPanelProvider`).
#include "platform/toolkit/widgets/element.h"

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>

namespace ks {
class AppLocalizations;
}

namespace ks::pages {

// The article list. Its state owns the list answer and the load's flags. Opened as a refreshable
// sheet (`sheet`, the account page's), its refresh action is busy only while a refresh it started
// runs; else while any load runs.
class KnowledgeCenterPage : public tk::StatefulView {
 public:
  explicit KnowledgeCenterPage(bool sheet = false) : sheet(sheet) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  bool sheet;
};

// One article. Opened from a list row with the row's `title`: the sheet keeps that title and its
// refresh action is busy only while a refresh it started runs. Without a title: titled with the
// article's title once there, the refresh action busy while loading. Its state owns the article.
class KnowledgeDetailPage : public tk::StatefulView {
 public:
  KnowledgeDetailPage(int64_t articleId, QString title) : articleId(articleId), title(std::move(title)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  int64_t articleId;
  QString title;
};

// The language the panel is asked in for the app's locale setting ("zh_CN", "en_US", ...; none
// follows the system): "zh-TW" for Chinese of Taiwan, "zh-CN" for other Chinese and for none,
// else the language code alone.
QString knowledgePanelLanguage(const std::optional<QString>& locale);
// How long ago `updatedAt` (seconds or milliseconds) was, as a list row says it: minutes, hours,
// days below a week, else the local date "yyyy-MM-dd".
QString knowledgeRelativeTime(int64_t updatedAt, const QDateTime& now, const AppLocalizations& texts);

}  // namespace ks::pages
