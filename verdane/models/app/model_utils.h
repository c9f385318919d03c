#pragma once
// Small shared functions: icon name matching, delay-test selection, script labels, file
// information, and the chat pages' settings and formatters.
#include "verdane/models/app/group_view.h"
#include "verdane/models/app/stored_items.h"
#include <QSet>
#include <string_view>

namespace ks {

// ---------- icon names ----------
struct IconNameMatch {
  qsizetype index = 0;
  qsizetype length = 0;
  int score = 0;  // 3 equal, 2 candidate inside wanted, 1 wanted inside candidate
  friend bool operator==(const IconNameMatch&, const IconNameMatch&) = default;
};
struct ScoredIcon {
  IconSetIcon icon;
  qsizetype length = 0;
  int score = 0;
};
QString compactIconName(const QString& text);
QList<IconNameMatch> matchIconNames(const QStringList& candidates, const QString& wanted);
QList<ScoredIcon> scoredBy(const QList<IconSetIcon>& icons, const QList<IconNameMatch>& matches);
QList<ScoredIcon> scoreFor(const QList<IconSetIcon>& icons, const QString& wanted);
// At most 24, best first; the first entry per URL counts.
QList<IconSetIcon> rankIconMatches(const QList<ScoredIcon>& scored);
QString iconLabel(const IconSetIcon& icon);
// The stored form of a set's icons: a compact JSON list of {"name", "url"} objects. The reader takes
// the text's UTF-8 bytes and throws FormatError for text that is not such a list.
QString iconsToSql(const QList<IconSetIcon>& icons);
QList<IconSetIcon> iconsFromSql(std::string_view text);

// ---------- delay tests and groups ----------
std::optional<Group> preferredDelayTestGroup(const std::optional<QString>& name, const QList<Group>& groups);
bool isBuiltinUntestableProxy(const Proxy& p);
bool isGroupProxy(const Proxy& p);
QList<Proxy> selectableDelayTestProxies(const QList<Proxy>& members);
QString groupDisplayName(const QString& name);

// ---------- scripts, files, sets ----------
Script createScript(int64_t id, const QString& label, const std::optional<QString>& url = {});
bool scriptsHaveLabel(const QList<Script>& scripts, const QString& label, const std::optional<Script>& except = {});
QString uniqueScriptLabel(const QList<Script>& scripts, const QString& wanted, const QString& fallback);
// A regular file's size and modification time (none for 1970 or earlier); none otherwise.
std::optional<FileInfo> getFileInfoSync(const QString& path);
// Removes the value when the set holds it, else adds it (a QSet or an OrderedSet, in place).
template <class Set, class T>
void addOrRemove(Set& set, const T& value) {
  if (!set.remove(value)) set.insert(value);
}

struct UpdatingMessage {
  QString label;
  QString message;
  KS_RECORD(UpdatingMessage, KS_F(label), KS_F(message))
};

// ---------- customer-service pages ----------
QString buildCustomerServiceCacheKey(const QString& site, const std::optional<QString>& user);
QString formatCustomerServiceTraffic(int64_t bytes);
QString formatCustomerServiceExpiredAt(const std::optional<int64_t>& unixTime);
// Seconds or milliseconds told apart by magnitude, in local time.
QDateTime dateTimeFromUnixEpoch(int64_t value);

struct CustomerServiceWebViewSettings {
  QString preferredContentMode = QStringLiteral("mobile");
  bool horizontalScrolling = false;
  bool mixedContentAlwaysAllowed = true;
  bool allowFileAccessFromFileUrls = true;
  bool allowUniversalAccessFromFileUrls = true;
  bool supportZoom = false;
  bool builtInZoomControls = false;
  bool appHandlesFileChooser = true;
  QString userAgent = QStringLiteral(
      "Mozilla/5.0 (iPhone; CPU iPhone OS 14_0 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) "
      "Version/14.0 Mobile/15E148 Safari/604.1");
  KS_RECORD(CustomerServiceWebViewSettings, KS_F(preferredContentMode), KS_F(horizontalScrolling),
            KS_F(mixedContentAlwaysAllowed), KS_F(allowFileAccessFromFileUrls), KS_F(allowUniversalAccessFromFileUrls),
            KS_F(supportZoom), KS_F(builtInZoomControls), KS_F(appHandlesFileChooser), KS_F(userAgent))
};
inline CustomerServiceWebViewSettings customerServiceWebViewSettings() { return {}; }

}  // namespace ks
