#pragma once
// The custom proxies edited as share-link text, one link a line: which stored proxy each line
// keeps or replaces, how new names are made free, and which settings a link cannot carry survive
// the edit. The core turns links into definitions and back; nothing here parses a link.
#include "verdane/models/config/custom_proxy.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <functional>
#include <map>
#include <optional>

namespace ks {
class AppLocalizations;
namespace core {
class CoreController;
}
}  // namespace ks

namespace ks::views {

// The core's link methods, as the edit needs them (tests hand in their own).
struct ShareLinkCodec {
  std::function<QCoro::Task<QList<QString>>(QList<Json>)> encode;
  std::function<QCoro::Task<QList<QList<Json>>>(QList<QString>)> decode;
  std::function<QCoro::Task<QMap<int64_t, QString>>(QList<Json>)> validate;
  static ShareLinkCodec of(core::CoreController* core);  // the controller outlives the codec
};

// One edit of the link text against the proxies and links of the moment it opened. Immutable.
struct ShareLinkEdit {
  struct Line {
    std::optional<qsizetype> kept;  // index in `proxies` of the proxy whose link the line repeats
    int line = 0;                   // 1-based, counting empty lines too
    QString link;                   // trimmed
  };
  QList<CustomProxy> proxies;
  QList<QString> links;  // per proxy; "" when it has no link form
  QList<Line> lines;

  static QString textOf(const QList<QString>& links);
  static ShareLinkEdit read(const QString& text, const QList<QString>& links, const QList<CustomProxy>& proxies);

  // The proxy a line keeps, or null.
  const CustomProxy* keptBy(const Line& line) const { return line.kept ? &proxies[*line.kept] : nullptr; }
  QList<Line> pending() const;
  // Id to link of each proxy with a link that no line keeps, in list order.
  QList<std::pair<int64_t, QString>> droppedLinks() const;
  // The new list: kept proxies as they were, decoded lines as new or replacing proxies, proxies
  // without a link after the kept proxy that preceded them. `newId` gives fresh ids.
  QList<CustomProxy> apply(const std::map<int, QList<Json>>& decoded, const QSet<QString>& groupNames,
                           const QMap<int64_t, Json>& droppedDefinitions, const std::function<int64_t()>& newId) const;
};

// Decodes the pending lines and has the core check what they gave; throws
// files::MessageException naming the first line that gives nothing or that the core refuses.
QCoro::Task<std::map<int, QList<Json>>> decodeShareLinkLines(ShareLinkCodec codec, QList<ShareLinkEdit::Line> pending,
                                                             const AppLocalizations* texts);

// The proxy-group names that new names must avoid, read once the links are decoded; a failure
// ends the save.
using GroupNamesReader = std::function<QCoro::Task<QSet<QString>>()>;

// The whole save of an edited text: the list to store. Without `groupNames` no group name is taken.
QCoro::Task<QList<CustomProxy>> shareLinkEditResult(ShareLinkCodec codec, ShareLinkEdit edit, GroupNamesReader groupNames,
                                                    const AppLocalizations* texts, std::function<int64_t()> newId);

// The question before proxies are removed, or none when none is.
std::optional<QString> replacedQuestion(const AppLocalizations& l, const QList<CustomProxy>& before, const QList<CustomProxy>& after);

}  // namespace ks::views
