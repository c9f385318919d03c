/*
 * Turns an edited text of share links, one per row, back into a list of proxies. read() matches
 * rows with the links the proxies already had; rows without a match are pending and get decoded
 * and validated by the core through the codec. apply() then joins kept, decoded and linkless
 * proxies into the new list, and shareLinkEditResult runs these steps in order. `links` runs
 * parallel to `proxies`, an empty link marking a proxy that has none.
 */
#include "verdane/views/profiles/proxies/share_link_edit.h"

#include "verdane/core/controller.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/models/app/files/profile_files.h"
#include "verdane/models/config/config_enums.h"
#include "verdane/providers/custom_naming.h"

#include <QHash>
#include <QVarLengthArray>

namespace ks::views {

// Each function holds the bare `core` pointer, so the controller must outlive the codec and its
// copies.
ShareLinkCodec ShareLinkCodec::of(core::CoreController* core) {
  ShareLinkCodec c;
  c.encode = [core](QList<Json> proxies) { return core->encodeShareLinks(std::move(proxies)); };
  c.decode = [core](QList<QString> lines) { return core->decodeShareLinks(std::move(lines)); };
  c.validate = [core](QList<Json> proxies) { return core->validateProxies(std::move(proxies)); };
  return c;
}

// Proxies without a link get no row, so a row number is not an index into the proxies: links a,
// empty, b give the two rows a and b.
QString ShareLinkEdit::textOf(const QList<QString>& links) {
  QStringList out;
  for (const QString& link : links)
    if (!link.isEmpty()) out << link;
  return out.join(u'\n');
}

// Equal links are handed out in list order, each proxy once. If proxies 0 and 2 both bear x, the
// rows x, y, x keep 0, leave y pending and keep 2; a further x would be pending as well.
ShareLinkEdit ShareLinkEdit::read(const QString& text, const QList<QString>& links, const QList<CustomProxy>& proxies) {
  ShareLinkEdit edit;
  edit.proxies = proxies;
  edit.links = links;
  // Link to the proxies bearing it, in list order; `head` is the next one not yet kept.
  struct Queue {
    qsizetype head = 0;
    QVarLengthArray<qsizetype, 1> items;
  };
  QHash<QString, Queue> queues;
  queues.reserve(links.size());
  for (qsizetype i = 0; i < proxies.size() && i < links.size(); ++i)
    if (!links[i].isEmpty()) queues[links[i]].items.append(i);
  const QStringList rows = text.split(u'\n');
  for (qsizetype n = 0; n < rows.size(); ++n) {
    const QString link = rows[n].trimmed();
    if (link.isEmpty()) continue;
    Line line;
    // Counts from 1 and includes blank rows, so that an error message names the row the user sees.
    line.line = int(n + 1);
    line.link = link;
    auto queue = queues.find(link);
    if (queue != queues.end() && queue->head < queue->items.size()) line.kept = queue->items[queue->head++];
    edit.lines.append(std::move(line));
  }
  return edit;
}

QList<ShareLinkEdit::Line> ShareLinkEdit::pending() const {
  QList<Line> out;
  for (const Line& l : lines)
    if (!l.kept) out.append(l);
  return out;
}

namespace {

QSet<int64_t> keptIds(const ShareLinkEdit& edit) {
  QSet<int64_t> out;
  out.reserve(edit.lines.size());
  for (const auto& l : edit.lines)
    if (const CustomProxy* p = edit.keptBy(l)) out.insert(p->id);
  return out;
}

}  // namespace

QList<std::pair<int64_t, QString>> ShareLinkEdit::droppedLinks() const {
  const QSet<int64_t> kept = keptIds(*this);
  QList<std::pair<int64_t, QString>> out;
  for (qsizetype i = 0; i < proxies.size() && i < links.size(); ++i)
    if (!links[i].isEmpty() && !kept.contains(proxies[i].id)) out.append({proxies[i].id, links[i]});
  return out;
}

// A kept line yields its proxy unchanged. A decoded one takes over the id of a dropped proxy with
// the same name, or else gets a new id. Suppose B (id 2) lost its row: a new link named B becomes
// id 2 again, while one named C gets newId() and B disappears.
QList<CustomProxy> ShareLinkEdit::apply(const std::map<int, QList<Json>>& decoded, const QSet<QString>& groupNames,
                                        const QMap<int64_t, Json>& droppedDefinitions, const std::function<int64_t()>& newId) const {
  const QSet<int64_t> kept = keptIds(*this);
  auto hasLink = [this](qsizetype i) { return i < links.size() && !links[i].isEmpty(); };
  QHash<QString, qsizetype> replaceable;  // name to index in `proxies`
  QSet<QString> taken(RuleTargets::ruleTargetNames().begin(), RuleTargets::ruleTargetNames().end());
  taken.unite(groupNames);
  for (qsizetype i = 0; i < proxies.size(); ++i) {
    const CustomProxy& p = proxies[i];
    if (!hasLink(i)) taken.insert(p.name());
    else if (!kept.contains(p.id)) replaceable.insert(p.name(), i);
  }
  // The names of all kept proxies are reserved before any new name is chosen, so a new link cannot
  // take the name of a proxy kept further down.
  for (const Line& l : lines)
    if (const CustomProxy* p = keptBy(l)) taken.insert(p->name());

  QList<CustomProxy> result;
  result.reserve(lines.size());
  for (const Line& l : lines) {
    if (const CustomProxy* p = keptBy(l)) {
      result.append(*p);
      continue;
    }
    auto found = decoded.find(l.line);
    // A pending line missing from `decoded` adds nothing; decodeShareLinkLines throws for an
    // unreadable line instead of leaving it out.
    if (found == decoded.end()) continue;
    for (const Json& definition : found->second) {
      const QString wanted = linkProxyName(definition);
      const CustomProxy* replaced = nullptr;
      if (!taken.contains(wanted)) {
        auto r = replaceable.find(wanted);
        if (r != replaceable.end()) {
          replaced = &proxies[*r];
          // Each dropped proxy can be replaced once; otherwise two results would share its id.
          replaceable.erase(r);
        }
      }
      const QString name = freeProxyName(wanted, taken);
      Json next = definition;
      next["name"] = name.toStdString();
      // Fields are carried over only between proxies of the same type, and only when the old
      // link's own definition is known to compare with.
      if (replaced && droppedDefinitions.contains(replaced->id) && definitionText(next, "type") == replaced->type())
        next = withUnlinkedFields(next, droppedDefinitions.value(replaced->id), replaced->definition);
      CustomProxy made;
      made.id = replaced ? replaced->id : newId();
      made.definition = std::move(next);
      if (replaced)
        for (ProxyField f : replaced->emptyOptions)
          if (!replaced->valueOf(f)) made.emptyOptions.insert(f);
      result.append(std::move(made));
    }
  }

  // Proxies without a link stay after the kept proxy that preceded them.
  QList<CustomProxy> unanchored;
  // With A, m, B, n where m and n have no link, the rows B, A give B, n, A, m. If B is dropped, n
  // follows A after m; if A is dropped, m has no anchor and goes to the front. Every anchor is a
  // kept proxy and thus in `result`, so no follower is lost.
  QHash<int64_t, QList<CustomProxy>> attached;
  std::optional<int64_t> anchor;
  for (qsizetype i = 0; i < proxies.size(); ++i) {
    const CustomProxy& p = proxies[i];
    if (hasLink(i)) {
      if (kept.contains(p.id)) anchor = p.id;
    } else if (anchor) {
      attached[*anchor].append(p);
    } else {
      unanchored.append(p);
    }
  }
  QList<CustomProxy> out = unanchored;
  out.reserve(result.size() + proxies.size());
  for (CustomProxy& p : result) {
    // Copied first, because `p` is moved from on the next line.
    const int64_t id = p.id;
    out.append(std::move(p));
    if (auto a = attached.find(id); a != attached.end()) {
      out.append(*a);
      attached.erase(a);  // a proxy kept twice carries its followers once
    }
  }
  return out;
}

// All or nothing: the first bad line throws, and no partial result is returned. `texts` must stay
// valid until the task ends.
QCoro::Task<std::map<int, QList<Json>>> decodeShareLinkLines(ShareLinkCodec codec, QList<ShareLinkEdit::Line> pending,
                                                             const AppLocalizations* texts) {
  std::map<int, QList<Json>> out;
  if (pending.isEmpty()) co_return out;
  QList<QString> links;
  for (const auto& l : pending) links.append(l.link);
  auto decoding = codec.decode(links);
  const QList<QList<Json>> decoded = co_await std::move(decoding);
  QList<int> lineOf;
  QList<Json> all;
  for (qsizetype i = 0; i < pending.size(); ++i) {
    // value() gives an empty list past the end, so an answer shorter than the request also counts
    // as an invalid link.
    const QList<Json> proxies = decoded.value(i);
    if (proxies.isEmpty()) throw files::MessageException(texts->lineIssueTip(pending[i].line, texts->shareLinksInvalid()));
    out[pending[i].line] = proxies;
  }
  // `lineOf` runs parallel to `all` and leads a verdict's index back to its row: if row 2 gave two
  // proxies and row 5 one, it is [2, 2, 5], and index 2 means row 5.
  for (const auto& [line, proxies] : out)
    for (const Json& p : proxies) {
      lineOf.append(line);
      all.append(p);
    }
  auto validating = codec.validate(all);
  const QMap<int64_t, QString> verdict = co_await std::move(validating);
  if (!verdict.isEmpty()) {
    // Both maps are sorted by key, so the first verdict belongs to the topmost failing row.
    const auto first = verdict.constBegin();
    throw files::MessageException(texts->lineIssueTip(lineOf.value(int(first.key())), first.value()));
  }
  co_return out;
}

// New lines are decoded first, so a bad one ends the task before the dropped links and group names
// are fetched. The dropped links are decoded again to learn what they alone had defined.
QCoro::Task<QList<CustomProxy>> shareLinkEditResult(ShareLinkCodec codec, ShareLinkEdit edit, GroupNamesReader groupNames,
                                                    const AppLocalizations* texts, std::function<int64_t()> newId) {
  auto decoding = decodeShareLinkLines(codec, edit.pending(), texts);
  const std::map<int, QList<Json>> decoded = co_await std::move(decoding);
  const QList<std::pair<int64_t, QString>> dropped = edit.droppedLinks();
  QMap<int64_t, Json> droppedDefinitions;
  if (!dropped.isEmpty()) {
    QList<QString> links;
    for (const auto& d : dropped) links.append(d.second);
    auto again = codec.decode(links);
    const QList<QList<Json>> old = co_await std::move(again);
    // A link that gives no definition or several has no single counterpart to compare with, so its
    // proxy is left out.
    for (qsizetype i = 0; i < dropped.size(); ++i)
      if (old.value(i).size() == 1) droppedDefinitions.insert(dropped[i].first, old[i].front());
  }
  QSet<QString> names;
  if (groupNames) {
    auto reading = groupNames();
    names = co_await std::move(reading);
  }
  co_return edit.apply(decoded, names, droppedDefinitions, newId);
}

// Compares by id, so a proxy replaced under its old id raises no question, and neither do mere
// additions. Ids 1, 2 turning into 1, 3 name both the removed and the added proxy; turning into 1
// alone names just the removed one.
std::optional<QString> replacedQuestion(const AppLocalizations& l, const QList<CustomProxy>& before, const QList<CustomProxy>& after) {
  QSet<int64_t> oldIds, newIds;
  for (const auto& p : before) oldIds.insert(p.id);
  for (const auto& p : after) newIds.insert(p.id);
  QStringList removed, added;
  for (const auto& p : before)
    if (!newIds.contains(p.id)) removed << p.name();
  if (removed.isEmpty()) return std::nullopt;
  for (const auto& p : after)
    if (!oldIds.contains(p.id)) added << p.name();
  if (added.isEmpty()) return l.proxiesRemovedTip(removed.join(QStringLiteral(", ")));
  return l.proxiesReplacedTip(removed.join(QStringLiteral(", ")), added.join(QStringLiteral(", ")));
}

}  // namespace ks::views
