/*
 * Rewrites loosely indented and punctuated text into regular YAML by following a schema. Each line
 * is measured and trimmed, then tried as a key and otherwise treated as a value of the last key. A
 * stack of open mappings decides where a key belongs and how far it is indented, while the block
 * left by the last key decides how value lines are written. This state carries from line to line,
 * so one Relaxer takes one text, in order.
 */
#include "verdane/features/editor/relaxed_yaml.h"

#include "platform/base/regex.h"
#include <QHash>
#include <QRegularExpression>
#include <QStringList>
#include <vector>

namespace ks::features {

namespace {

bool isQuote(QChar c) { return c == u'\'' || c == u'"'; }

bool startsNode(const QString& t) {
  return t.startsWith(u'[') || t.startsWith(u'{') || t.startsWith(u'|') || t.startsWith(u'>');
}

// The text without its trailing comment; a comment starts after a leading quoted text.
QString withoutComment(const QString& t) {
  if (t.startsWith(u'#')) return {};
  qsizetype from = 0;
  if (!t.isEmpty() && isQuote(t[0])) {
    const qsizetype close = t.indexOf(t[0], 1);
    if (close < 0) return t;
    // Searching from the closing quote keeps a " #" inside the quotes from being taken for a
    // comment.
    from = close;
  }
  const qsizetype hash = t.indexOf(QLatin1String(" #"), from);
  if (hash < 0) return t;
  QString out = t.left(hash);
  while (!out.isEmpty() && out.back().isSpace()) out.chop(1);
  return out;
}

// A YAML scalar for the text: kept when already quoted or safe as a plain scalar.
QString scalarText(const QString& t) {
  if (t.size() >= 2 && isQuote(t[0]) && t.back() == t[0]) return t;
  static const QString indicators = QStringLiteral("-?:,[]{}#&*!|>%@'`\"");
  if (!t.isEmpty() && !indicators.contains(t[0]) && !t.contains(QLatin1String(": ")) &&
      !t.contains(QLatin1String(" #")) && !t.endsWith(u':'))
    return t;
  // Inside single quotes YAML escapes only the quote itself, by doubling it: "a: it's" becomes 'a:
  // it''s'. Empty text becomes a pair of quotes.
  QString q = t;
  q.replace(u'\'', QLatin1String("''"));
  return u'\'' + q + u'\'';
}

// The item text of a list line, or none. The loose form also takes "-x" (no space).
std::optional<QString> listItem(const QString& c, bool loose) {
  if (!c.startsWith(u'-')) return std::nullopt;
  const QString rest = c.mid(1);
  if (rest.isEmpty() || rest[0].isSpace()) {
    qsizetype k = 0;
    while (k < rest.size() && rest[k].isSpace()) ++k;
    return rest.mid(k);
  }
  // A second dash is refused, so "---" is not read as an item.
  if (loose && !rest.startsWith(u'-')) return rest;
  return std::nullopt;
}

// Static because frames keep a raw pointer to their schema node, which must outlive them.
const YamlSchemaRef& emptyMapping() {
  static const YamlSchemaRef m = [] {
    auto s = std::make_shared<YamlSchema>();
    s->kind = YamlKind::map;
    return YamlSchemaRef(s);
  }();
  return m;
}

class Relaxer {
 public:
  explicit Relaxer(EditorSchema schema) {
    const YamlSchema& root = editorSchemaRoot(schema);
    // The parent indent of -1 lets a first key at any width, even 0, fall inside the root.
    frames_.push_back(frameOf(&root, 0, -1));
    if (const auto key = editorSchemaRootKey(schema))
      rootKey_ = QRegularExpression(u'^' + QRegularExpression::escape(*key) + withEcmaScriptSpaces(u"\\s*[:：]\\s*$"),
                                    QRegularExpression::CaseInsensitiveOption);
  }

  QString run(const QString& text) {
    for (const QString& raw : text.split(u'\n')) {
      int width = 0;
      qsizetype k = 0;
      for (; k < raw.size(); ++k) {
        const QChar ch = raw[k];
        if (ch == u' ' || ch == QChar(0x00A0)) width += 1;
        else if (ch == u'\t' || ch == QChar(0x3000)) width += 2;
        else break;
      }
      QString content = raw.mid(k);
      while (!content.isEmpty() && content.back().isSpace()) content.chop(1);
      if (content.isEmpty() || content.startsWith(u'#')) continue;
      // The root key's own line is dropped only until a key has been entered, since the output
      // holds just what lies below it.
      if (!entered_ && rootKey_ && rootKey_->match(content).hasMatch())
        continue;
      treat(width, content);
    }
    return out_.join(u'\n') + u'\n';
  }

 private:
  struct Frame {
    const YamlSchema* schema;
    int indent;
    int parentIndent;
    // Width at which the text wrote this mapping's first key; unset until then.
    std::optional<int> sourceIndent;
    // Lower-cased key to the schema's spelling and node, over every variant.
    std::shared_ptr<QHash<QString, std::pair<QString, YamlSchemaRef>>> known;
  };
  struct Block {
    int indent;
    bool scalarList;
    std::optional<int> sourceIndent;
  };

  static Frame frameOf(const YamlSchema* schema, int indent, int parentIndent) {
    auto known = std::make_shared<QHash<QString, std::pair<QString, YamlSchemaRef>>>();
    for (const auto& [k, v] : schema->fieldsFor(std::nullopt)) known->insert(k.toLower(), {k, v});
    return {schema, indent, parentIndent, std::nullopt, std::move(known)};
  }

  void treat(int w, const QString& c) {
    if (!entered_)
      if (const auto item = listItem(c, false))
        if (keyLine(w + int(c.size() - item->size()), *item, true)) return;
    if (keyLine(w, c, false)) return;
    valueLine(w, c);
  }

  bool keyLine(int w, const QString& c, bool knownOnly) {
    static const QRegularExpression named(withEcmaScriptSpaces(u"^([A-Za-z][A-Za-z0-9-]*)\\s*[:：](\\s*)(.*)$"));
    static const QRegularExpression free(
        withEcmaScriptSpaces(u"^('[^']*'|\"[^\"]*\"|[^\\s#'\"{\\[\\-][^#]*?)\\s*:(?:\\s+(.*))?$"));
    if (const auto m = named.match(c); m.hasMatch()) {
      const QString lower = m.captured(1).toLower();
      std::vector<int> candidates;
      for (int i = 0; i < int(frames_.size()); ++i)
        if (frames_[i].known->contains(lower)) candidates.push_back(i);
      const QString rest = m.captured(3);
      // With no space after the colon, a known key is accepted only if the rest has no further
      // colon: "type:x" passes, "type:x:y" does not.
      if (!candidates.empty() && (!m.captured(2).isEmpty() || rest.isEmpty() || !rest.contains(u':'))) {
        const int f = pick(candidates, w);
        enter(f, w);
        // value() returns a copy, which the reference keeps alive even when emitKey grows frames_.
        const auto& [spelled, node] = frames_[f].known->value(lower);
        emitKey(spelled, node, rest, w);
        return true;
      }
    }
    if (knownOnly) return false;
    const auto m = free.match(c);
    if (!m.hasMatch()) return false;
    std::vector<int> all(frames_.size());
    for (int i = 0; i < int(all.size()); ++i) all[i] = i;
    const int f = pick(all, w);
    enter(f, w);
    const YamlSchemaRef node = frames_[f].schema->item ? frames_[f].schema->item : emptyMapping();
    emitKey(m.captured(1), node, m.capturedStart(2) >= 0 ? m.captured(2) : QString(), w);
    return true;
  }

  // Innermost frames are tried first, in two passes: an exact match with a frame's source width,
  // then a frame the width could lie in. An unentered frame qualifies when the line is deeper than
  // its parent key. If nothing fits, the outermost candidate is taken.
  int pick(const std::vector<int>& candidates, int w) const {
    for (auto it = candidates.rbegin(); it != candidates.rend(); ++it)
      if (frames_[*it].sourceIndent == w) return *it;
    for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
      const Frame& f = frames_[*it];
      if (f.sourceIndent ? *f.sourceIndent <= w : f.parentIndent < w) return *it;
    }
    return candidates.front();
  }

  void enter(int f, int w) {
    // Only ever shrinks: mappings deeper than the chosen one are closed.
    frames_.resize(f + 1);
    entered_ = true;
    if (!frames_[f].sourceIndent) frames_[f].sourceIndent = w;
  }

  // The key line into the frame entered last, and what follows from its value.
  void emitKey(const QString& key, const YamlSchemaRef& node, const QString& rest, int w) {
    // Output indent comes from the frame, not the source, so levels are two spaces apart whatever
    // the text used.
    const int n = frames_.back().indent;
    const QString v = withoutComment(rest);
    const bool scalarList = node->kind == YamlKind::list && node->item && node->item->kind == YamlKind::scalar;
    const QString pad(n, u' ');
    // A plain value of a scalar list is not kept inline: "x, y" becomes two items under the key.
    // Other values are written with their trailing comment.
    if (!v.isEmpty() && (!scalarList || startsNode(v))) {
      out_ << pad + key + QStringLiteral(": ") + rest;
      block_ = Block{n + 2, false, std::nullopt};
      return;
    }
    out_ << pad + key + u':';
    block_ = Block{n + 2, scalarList, std::nullopt};
    if (!v.isEmpty()) entries(v);
    else if (node->kind == YamlKind::map) frames_.push_back(frameOf(node.get(), n + 2, w));
  }

  void valueLine(int w, const QString& c) {
    if (block_ && block_->scalarList) {
      if (const auto item = listItem(c, true)) {
        const QString t = withoutComment(*item);
        const QString pad(block_->indent, u' ');
        // An empty item stays a bare dash instead of becoming a quoted empty string.
        out_ << (t.isEmpty() ? pad + u'-' : pad + QStringLiteral("- ") + scalarText(t));
        return;
      }
      if (!startsNode(c)) {
        entries(withoutComment(c));
        return;
      }
    }
    if (block_) {
      // The first line sets the base and deeper ones keep their extra indent: for a block at 2,
      // source widths 6 and 8 become 2 and 4. Shallower lines are held at the block's indent.
      if (!block_->sourceIndent) block_->sourceIndent = w;
      out_ << QString(block_->indent + std::max(0, w - *block_->sourceIndent), u' ') + c;
      return;
    }
    out_ << QString(w, u' ') + c;
  }

  // Needs block_ to be set, which both callers ensure; pieces that are blank after trimming add no
  // item.
  void entries(const QString& text) {
    static const QRegularExpression commas(QStringLiteral("[,，]"));
    const QString pad(block_->indent, u' ');
    for (const QString& piece : text.split(commas)) {
      const QString t = piece.trimmed();
      if (!t.isEmpty()) out_ << pad + QStringLiteral("- ") + scalarText(t);
    }
  }

  std::vector<Frame> frames_;
  std::optional<QRegularExpression> rootKey_;
  QStringList out_;
  std::optional<Block> block_;
  bool entered_ = false;
};

}  // namespace

std::optional<QString> relaxYaml(const QString& text, EditorSchema schema) {
  // Frames start from a mapping, so a schema with any other root gives none.
  if (editorSchemaRoot(schema).kind != YamlKind::map) return std::nullopt;
  return Relaxer(schema).run(text);
}

}  // namespace ks::features
