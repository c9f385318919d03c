/*
 * Free functions that compute their result from their arguments, plus a streaming reader for
 * stored icons. An icon search runs in stages: names are reduced to plain letters and digits,
 * scored against the wanted name, joined back to their icons by index, then deduplicated and
 * ranked. Stored icons are written as JSON text by hand and read back through parser callbacks, so
 * neither direction builds a tree of the whole list.
 */
#include "verdane/models/app/model_utils.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/l10n/l10n.h"
#include "verdane/models/app/panel_values.h"
#include "verdane/models/app/profile.h"
#include <QFileInfo>
#include <QRegularExpression>

namespace ks {

// Keeps ASCII letters and digits only, so "Hong-Kong 01" becomes "hongkong01". A name written
// wholly in another script becomes empty, which callers must treat as no match.
QString compactIconName(const QString& text) {
  const QString lower = text.toLower();
  QString out;
  out.reserve(lower.size());
  for (QChar c : lower)
    if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))) out += c;
  return out;
}

QList<IconNameMatch> matchIconNames(const QStringList& candidates, const QString& wanted) {
  const QString want = compactIconName(wanted);
  QList<IconNameMatch> out;
  if (want.isEmpty()) return out;
  for (qsizetype i = 0; i < candidates.size(); ++i) {
    QString name = candidates[i];
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot in first place is no extension: "us.png" is cut to "us", while ".png" stays whole and
    // is compared as "png".
    if (dot > 0) name = name.left(dot);
    const QString c = compactIconName(name);
    if (c.isEmpty()) continue;
    int score = 0;
    // Partial matches need at least three characters on the contained side, so short codes do not
    // match everywhere. For the wanted "hongkong", "hong" scores 2 and "hongkongflag" scores 1,
    // but "hk" scores nothing.
    if (c == want) score = 3;
    else if (c.size() >= 3 && want.contains(c)) score = 2;
    else if (want.size() >= 3 && c.contains(want)) score = 1;
    if (score) out.append({i, c.size(), score});
  }
  return out;
}

// The matches must come from the names of this same list in the same order, as their indexes are
// used here without a check.
QList<ScoredIcon> scoredBy(const QList<IconSetIcon>& icons, const QList<IconNameMatch>& matches) {
  QList<ScoredIcon> out;
  for (const auto& m : matches) out.append({icons[m.index], m.length, m.score});
  return out;
}

QList<ScoredIcon> scoreFor(const QList<IconSetIcon>& icons, const QString& wanted) {
  QStringList names;
  for (const auto& i : icons) names << i.name;
  return scoredBy(icons, matchIconNames(names, wanted));
}

// Duplicates go before sorting, so the earliest entry of a URL stays even if a later one scores
// higher. Within a score the shorter name wins, being closer to the wanted one: of two icons
// scoring 1, length 8 comes before length 12. Full ties keep their input order.
QList<IconSetIcon> rankIconMatches(const QList<ScoredIcon>& scored) {
  QList<ScoredIcon> kept;
  QSet<QString> urls;
  for (const auto& s : scored)
    if (!urls.contains(s.icon.url)) {
      urls.insert(s.icon.url);
      kept.append(s);
    }
  std::stable_sort(kept.begin(), kept.end(), [](const ScoredIcon& a, const ScoredIcon& b) {
    if (a.score != b.score) return a.score > b.score;
    return a.length < b.length;
  });
  QList<IconSetIcon> out;
  for (qsizetype i = 0; i < kept.size() && i < 24; ++i) out.append(kept[i].icon);
  return out;
}

QString iconLabel(const IconSetIcon& icon) {
  // The memo holds the name it was made from, so a changed name detaches from it and misses.
  const auto memo = icon.labelMemo.load();
  // Comparing address and length avoids reading the text. The memo's own copy keeps the buffer
  // alive, so its address cannot be reused for another name.
  if (memo && memo->first.constData() == icon.name.constData() && memo->first.size() == icon.name.size())
    return memo->second;
  // "us_west.png" gives "us west"; a leading dot is not taken for an extension.
  const qsizetype dot = icon.name.lastIndexOf(QLatin1Char('.'));
  QString stem = dot > 0 ? icon.name.left(dot) : icon.name;
  stem.replace(QLatin1Char('_'), QLatin1Char(' '));
  icon.labelMemo.store(std::make_shared<const IconLabelMemo::Entry>(icon.name, stem));
  return stem;
}

QString iconsToSql(const QList<IconSetIcon>& icons) {
  // Written as text, not through a JSON tree: a large set's tree takes several times its text.
  std::string out;
  out.reserve(size_t(icons.size()) * 64 + 2);
  // dump adds the quotes and escapes. The replace handler swaps invalid UTF-8 for replacement
  // characters, where the default would throw.
  const auto text = [&out](const QString& s) { out += Json(s.toStdString()).dump(-1, ' ', false, Json::error_handler_t::replace); };
  out += '[';
  for (qsizetype i = 0; i < icons.size(); ++i) {
    if (i > 0) out += ',';
    out += "{\"name\":";
    text(icons[i].name);
    out += ",\"url\":";
    text(icons[i].url);
    out += '}';
  }
  out += ']';
  return QString::fromStdString(out);
}

namespace {

// Reads stored icons from their text straight into the list, without a JSON tree. An icon's other
// keys are skipped; of a key given twice the last value counts, as in a parsed document.
class StoredIconsReader {
 public:
  explicit StoredIconsReader(QList<IconSetIcon>& out) : out_(out) {}
  bool null() { return scalar(); }
  bool boolean(bool) { return scalar(); }
  bool number_integer(Json::number_integer_t) { return scalar(); }
  bool number_unsigned(Json::number_unsigned_t) { return scalar(); }
  bool number_float(Json::number_float_t, const Json::string_t&) { return scalar(); }
  bool binary(Json::binary_t&) { return scalar(); }
  bool string(Json::string_t& s) {
    // field_ is set only between a name or url key and its value, so texts of other keys and texts
    // in nested values fall through to scalar().
    if (depth_ == 2 && field_) {
      *field_ = QString::fromUtf8(s.data(), qsizetype(s.size()));
      found_ |= bit_;
      field_ = nullptr;
      return true;
    }
    return scalar();
  }
  // Keys deeper than an icon's own level are ignored, so a "name" inside a nested object cannot
  // overwrite the icon's name.
  bool key(Json::string_t& k) {
    field_ = nullptr;
    if (depth_ != 2) return true;
    if (k == "name") take(&icon_.name, 1);
    else if (k == "url") take(&icon_.url, 2);
    return true;
  }
  bool start_object(std::size_t) {
    // At depth 0 the document itself is an object, not a list. At depth 1 a new icon begins, and
    // the fields and bits of the previous one are cleared.
    if (depth_ == 0) throw notAList();
    if (depth_ == 1) {
      icon_ = {};
      found_ = 0;
    }
    nested();
    return true;
  }
  bool end_object() {
    // Only a return to depth 1 closes an icon; a nested object ends at depth 2 or more. The value
    // 3 means both bits are set: 1 for name and 2 for url.
    if (--depth_ == 1) {
      if (found_ != 3) throw lacking();
      out_.append(std::move(icon_));
    }
    return true;
  }
  bool start_array(std::size_t) {
    if (depth_ == 1) throw lacking();
    nested();
    return true;
  }
  bool end_array() {
    --depth_;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    throw FormatError(QStringLiteral("Invalid JSON: ") + QString::fromUtf8(e.what()));
  }

 private:
  static FormatError notAList() { return FormatError(QStringLiteral("Stored icons must be a list")); }
  static FormatError lacking() { return FormatError(QStringLiteral("An icon lacks a text name or url")); }
  void take(QString* field, int bit) {
    field_ = field;
    bit_ = bit;
    // Clearing the bit makes the last value decide: {"name":"a","name":5} loses its name bit at
    // the second key, the number does not restore it, and end_object throws.
    found_ &= ~bit;
  }
  // A name or url that is not a text does not count.
  bool scalar() {
    // A bare value is refused as the whole document and as a list entry. Inside an icon it is
    // skipped, and the pending field is dropped with it.
    if (depth_ == 0) throw notAList();
    if (depth_ == 1) throw lacking();
    field_ = nullptr;
    return true;
  }
  void nested() {
    field_ = nullptr;
    ++depth_;
  }
  QList<IconSetIcon>& out_;
  IconSetIcon icon_;
  QString* field_ = nullptr;
  int bit_ = 0, found_ = 0;
  int depth_ = 0;  // 1 in the list, 2 in an icon
};

QList<IconSetIcon> readStoredIcons(std::string_view text) {
  QList<IconSetIcon> out;
  StoredIconsReader reader(out);
  // The result needs no check, since parse_error throws instead of returning false. Empty text and
  // text after the closing bracket end there too.
  Json::sax_parse(text.begin(), text.end(), &reader);
  return out;
}

}  // namespace

QList<IconSetIcon> iconsFromSql(std::string_view text) {
  try {
    return readStoredIcons(text);
  } catch (const FormatError&) {
    // Bytes that are not UTF-8 are read as replacement characters, as a decoded text has them.
    const QByteArrayView bytes(text.data(), qsizetype(text.size()));
    // Valid UTF-8 means the content itself is wrong, and decoding again would change nothing, so
    // the first error is passed on. Otherwise the mended copy gets one more try, whose error
    // reaches the caller.
    if (bytes.isValidUtf8()) throw;
    const QByteArray mended = QString::fromUtf8(bytes).toUtf8();
    return readStoredIcons(std::string_view(mended.constData(), size_t(mended.size())));
  }
}

// Falls back to the first group when the name is missing, empty or unknown, so the result is none
// only for an empty list.
std::optional<Group> preferredDelayTestGroup(const std::optional<QString>& name, const QList<Group>& groups) {
  if (groups.isEmpty()) return std::nullopt;
  if (name && !name->isEmpty())
    for (const Group& g : groups)
      if (g.name == *name) return g;
  return groups.first();
}

bool isBuiltinUntestableProxy(const Proxy& p) {
  static const QStringList builtIn{QStringLiteral("DIRECT"), QStringLiteral("REJECT"), QStringLiteral("REJECT-DROP"),
                                   QStringLiteral("PASS"), QStringLiteral("COMPATIBLE")};
  // The name is upper-cased first, so "direct" counts as built in too.
  return builtIn.contains(p.name.toUpper());
}

bool isGroupProxy(const Proxy& p) { return GroupTypeExt::getGroupType(p.type).has_value(); }

// Leaves out nested groups and the built-in names, keeping the order of the members. The result
// may be empty.
QList<Proxy> selectableDelayTestProxies(const QList<Proxy>& members) {
  QList<Proxy> out;
  for (const Proxy& p : members)
    if (!isGroupProxy(p) && !isBuiltinUntestableProxy(p)) out.append(p);
  return out;
}

QString groupDisplayName(const QString& name) {
  return name == QLatin1String("GLOBAL") ? currentAppLocalizations().global() : name;
}

Script createScript(int64_t id, const QString& label, const std::optional<QString>& url) {
  return Script{id, label, QDateTime::currentDateTime(), url, std::nullopt};
}

// Labels are compared exactly, including case. The exception goes by id, so a script being edited
// does not clash with its own stored label.
bool scriptsHaveLabel(const QList<Script>& scripts, const QString& label, const std::optional<Script>& except) {
  for (const Script& s : scripts)
    if (s.label == label && !(except && except->id == s.id)) return true;
  return false;
}

QString uniqueScriptLabel(const QList<Script>& scripts, const QString& wanted, const QString& fallback) {
  return uniqueLabelFor(wanted, fallback, [&](const QString& l) { return scriptsHaveLabel(scripts, l); });
}

std::optional<FileInfo> getFileInfoSync(const QString& path) {
  const QFileInfo info(path);  // follows links
  if (!info.exists() || !info.isFile()) return std::nullopt;
  FileInfo f;
  f.size = info.size();
  const QDateTime m = info.lastModified();
  // The year is taken in local time. Time zero falls in 1969 or 1970 depending on the zone, and
  // the test drops both.
  if (m.isValid() && m.toLocalTime().date().year() > 1970) f.lastModified = m;
  return f;
}

// The URL form of Base64 uses "-" and "_" in place of "+" and "/". A missing user shares the
// "anonymous" key, whereas an empty user text gets a key of its own.
QString buildCustomerServiceCacheKey(const QString& site, const std::optional<QString>& user) {
  const QString raw = QStringLiteral("salesmartly|") + site + QLatin1Char('|') + user.value_or(QStringLiteral("anonymous"));
  return QStringLiteral("customer_service_cache_") + QString::fromLatin1(raw.toUtf8().toBase64(QByteArray::Base64UrlEncoding));
}

// Divides by 1024 cubed, so 1610612736 bytes read as "1.50 GB".
QString formatCustomerServiceTraffic(int64_t bytes) {
  return QString::number(double(bytes) / 1073741824.0, 'f', 2) + QStringLiteral(" GB");
}

QDateTime dateTimeFromUnixEpoch(int64_t value) {
  constexpr int64_t kLimit = 8640000000000000LL;  // the representable range in milliseconds
  // The clamp follows the conversion because the limit is in milliseconds; applied to seconds it
  // would not bound the result.
  return QDateTime::fromMSecsSinceEpoch(std::clamp(panel::unixEpochToMillis(value), -kLimit, kLimit)).toLocalTime();
}

QString formatCustomerServiceExpiredAt(const std::optional<int64_t>& unixTime) {
  if (!unixTime) return currentAppLocalizations().noExpired();
  const QDate d = dateTimeFromUnixEpoch(*unixTime).date();
  // Month and day are padded to two digits, as in 2025-03-07. The date is the local one, so the
  // same moment can show different days in different zones.
  return QStringLiteral("%1-%2-%3").arg(d.year()).arg(d.month(), 2, 10, QLatin1Char('0')).arg(d.day(), 2, 10, QLatin1Char('0'));
}

}  // namespace ks
