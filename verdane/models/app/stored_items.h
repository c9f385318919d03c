#pragma once
// User-managed items kept in the local database, most with a file in the data directory.
#include "platform/base/enums.h"
#include "platform/base/ordered.h"
#include "platform/base/record.h"
#include <QDateTime>
#include <atomic>
#include <memory>

namespace ks {

enum class RuleProviderBehavior { domain, ipcidr, classical };
KS_ENUM(RuleProviderBehavior, KS_E(domain), KS_E(ipcidr), KS_E(classical))
enum class RuleProviderFormat { yaml, text, mrs };
KS_ENUM(RuleProviderFormat, KS_E(yaml), KS_E(text), KS_E(mrs))
enum class ProviderKind { proxy, rule };
KS_ENUM(ProviderKind, KS_E(proxy), KS_E(rule))

struct Script {
  int64_t id = 0;
  QString label;
  QDateTime lastUpdateTime;
  std::optional<QString> url;
  std::optional<int64_t> order;
  KS_RECORD(Script, KS_F(id), KS_F(label), KS_F(lastUpdateTime), KS_F(url), KS_F(order))
  // The file in the scripts folder.
  QString fileName() const { return QString::number(id) + QStringLiteral(".js"); }
  QString updatingKey() const { return QStringLiteral("script_") + QString::number(id); }
};

struct ClashProvider {
  int64_t id = 0;
  QString label;
  QString url;
  RuleProviderBehavior behavior = RuleProviderBehavior::classical;
  RuleProviderFormat format = RuleProviderFormat::yaml;
  std::optional<int64_t> order;
  KS_RECORD(ClashProvider, KS_F(id), KS_F(label), KS_F(url), KS_F(behavior), KS_F(format), KS_F(order))
  // MD5 of "<id>@<url>" in lower-case hex: the cache file in the rule-provider folder.
  QString fileName() const;
  // Handed to the engine as a compiled copy in the mrs format.
  bool isCompiled() const { return format != RuleProviderFormat::mrs && behavior != RuleProviderBehavior::classical; }
  // The file the engine reads, given the cache path.
  QString corePath(const QString& path) const { return isCompiled() ? path + QStringLiteral(".mrs") : path; }
  // The engine's rule-provider definition for a local file.
  Json definition(const QString& path) const;
  bool isRemote() const { return !url.isEmpty(); }
  QString updatingKey() const { return QStringLiteral("rule_provider_") + QString::number(id); }
  // A new provider under the given id (a fresh one from the id generator): classical, yaml,
  // no place in the list yet.
  static ClashProvider create(int64_t id, const QString& label, const QString& url = {});
};

struct MitmModule {
  int64_t id = 0;
  QString name;
  QString description;
  std::optional<QString> url;
  bool enabled = false;
  std::optional<int64_t> order;
  OrderedMap<QString, QString> arguments;
  OrderedMap<QString, QString> resources;
  std::optional<QString> system;
  int64_t scripts = 0;
  bool asksConsent = false;
  std::optional<bool> accepted;
  QDateTime lastUpdateTime;
  // What the answer in `accepted` covered (MitmModuleContent::consentDigest); none: nothing yet.
  std::optional<QString> consentDigest;
  KS_RECORD(MitmModule, KS_F(id), KS_F(name), KS_F(description), KS_F(url), KS_F(enabled), KS_F(order),
            KS_F(arguments), KS_F(resources), KS_F(system), KS_F(scripts), KS_F(asksConsent), KS_F(accepted),
            KS_F(lastUpdateTime), KS_F(consentDigest))
  QString fileName() const { return QString::number(id) + QStringLiteral(".txt"); }
  // Off, unanswered, and carrying scripts or asking for consent.
  bool awaitsConsent() const { return !enabled && !accepted && (scripts > 0 || asksConsent); }
};

struct MitmModuleSource {
  QString content;
  OrderedMap<QString, QString> arguments;
  OrderedMap<QString, QString> resources;
  KS_RECORD(MitmModuleSource, KS_F(content), KS_F(arguments), KS_F(resources))
};

// The display label an icon object worked out the first time it was asked, with the name it was
// made from. A copy starts without one; the memo is no part of the icon's value.
class IconLabelMemo {
 public:
  using Entry = std::pair<QString, QString>;  // (name, label)
  IconLabelMemo() = default;
  IconLabelMemo(const IconLabelMemo&) {}
  IconLabelMemo& operator=(const IconLabelMemo&) { return *this; }
  std::shared_ptr<const Entry> load() const { return entry_.load(std::memory_order_acquire); }
  void store(std::shared_ptr<const Entry> e) const { entry_.store(std::move(e), std::memory_order_release); }

 private:
  mutable std::atomic<std::shared_ptr<const Entry>> entry_;
};

struct IconSetIcon {
  IconSetIcon() = default;
  IconSetIcon(QString name, QString url) : name(std::move(name)), url(std::move(url)) {}
  QString name;
  QString url;
  IconLabelMemo labelMemo;
  KS_RECORD(IconSetIcon, KS_F(name), KS_F(url))
  static IconSetIcon ksReadJson(const Json& j);
};

struct IconSet {
  int64_t id = 0;
  QString name;
  QString url;
  QList<IconSetIcon> icons;
  std::optional<QDateTime> lastUpdateTime;
  std::optional<int64_t> order;
  KS_RECORD(IconSet, KS_F(id), KS_F(name), KS_F(url), KS_F(icons), KS_F(lastUpdateTime), KS_F(order))
  QString cover() const { return icons.isEmpty() ? QString() : icons.first().url; }
  bool isRemote() const { return !url.isEmpty(); }
  QString updatingKey() const { return QStringLiteral("icon_set_") + QString::number(id); }
};

struct ParsedIconSet {
  QString name;
  QList<IconSetIcon> icons;
};
// Throws FormatError: bad JSON, "Not an icon set", "An icon set without icons".
ParsedIconSet parseIconSet(const QString& text);

struct FileInfo {
  int64_t size = 0;
  std::optional<QDateTime> lastModified;
  KS_RECORD(FileInfo, KS_F(size), KS_F(lastModified))
};
// None when the file does not exist; a modification time before 1971 counts as unknown.
std::optional<FileInfo> getFileInfo(const QString& path);

struct DisabledRule {
  int64_t profileId = 0;
  int64_t ruleId = 0;
  KS_RECORD(DisabledRule, KS_F(profileId), KS_F(ruleId))
};

// The first element passing `test` replaced by `item`, or `item` put in front.
template <class T, class F>
QList<T> copyAndPut(const QList<T>& list, const T& item, F&& test) {
  QList<T> out = list;
  for (qsizetype i = 0; i < out.size(); ++i)
    if (test(out[i])) {
      out[i] = item;
      return out;
    }
  out.prepend(item);
  return out;
}

// The element at `from` moved to `to`, counted after the removal.
template <class T>
QList<T> copyAndReorder(const QList<T>& list, qsizetype from, qsizetype to) {
  QList<T> out = list;
  T item = out.takeAt(from);
  out.insert(to, std::move(item));
  return out;
}

// Consecutive pieces of `size` elements, the last one shorter.
template <class T>
QList<QList<T>> chunks(const QList<T>& list, qsizetype size) {
  QList<QList<T>> out;
  for (qsizetype i = 0; i < list.size(); i += size) out.append(list.mid(i, size));
  return out;
}

}  // namespace ks
