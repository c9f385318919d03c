#include "verdane/common/html_content/markdown.h"

#include "verdane/common/html_content/panel_text.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace ks::html {
namespace {

struct EmojiEntry {
  const char* name;
  const char* text;
};

constexpr EmojiEntry kEmoji[] = {
#include "verdane/common/html_content/emoji_table.inc"
};

struct ParserDeleter {
  void operator()(cmark_parser* p) const { cmark_parser_free(p); }
};
struct NodeDeleter {
  void operator()(cmark_node* n) const { cmark_node_free(n); }
};

QString literalOf(cmark_node* n) {
  const char* s = cmark_node_get_literal(n);
  return s ? QString::fromUtf8(s) : QString();
}

void setLiteral(cmark_node* n, const QString& text) { cmark_node_set_literal(n, text.toUtf8().constData()); }

// All nodes below `root` in document order (collected first: the passes change the tree).
void collect(cmark_node* root, std::vector<cmark_node*>& out) {
  for (cmark_node* c = cmark_node_first_child(root); c; c = cmark_node_next(c)) {
    out.push_back(c);
    collect(c, out);
  }
}

// Adjacent text nodes as one, so that shortcodes and alert markers split at delimiters match.
void mergeTexts(cmark_node* root) {
  for (cmark_node* c = cmark_node_first_child(root); c; c = cmark_node_next(c)) {
    if (cmark_node_get_type(c) == CMARK_NODE_TEXT) {
      while (cmark_node* next = cmark_node_next(c)) {
        if (cmark_node_get_type(next) != CMARK_NODE_TEXT) break;
        setLiteral(c, literalOf(c) + literalOf(next));
        cmark_node_unlink(next);
        cmark_node_free(next);
      }
    } else {
      mergeTexts(c);
    }
  }
}

QString plainTextOf(cmark_node* node) {
  QString out;
  for (cmark_node* c = cmark_node_first_child(node); c; c = cmark_node_next(c)) {
    const cmark_node_type t = cmark_node_get_type(c);
    if (t == CMARK_NODE_TEXT || t == CMARK_NODE_CODE) out += literalOf(c);
    else if (t == CMARK_NODE_SOFTBREAK || t == CMARK_NODE_LINEBREAK) out += QLatin1Char(' ');
    else out += plainTextOf(c);
  }
  return out;
}

// Moves the children of `from` to a new custom block that takes its place; frees `from`.
void replaceWithCustomBlock(cmark_node* from, const QString& enter, const QString& exit) {
  cmark_node* block = cmark_node_new(CMARK_NODE_CUSTOM_BLOCK);
  cmark_node_set_on_enter(block, enter.toUtf8().constData());
  cmark_node_set_on_exit(block, exit.toUtf8().constData());
  while (cmark_node* child = cmark_node_first_child(from)) {
    cmark_node_unlink(child);
    cmark_node_append_child(block, child);
  }
  cmark_node_insert_before(from, block);
  cmark_node_unlink(from);
  cmark_node_free(from);
}

QString attrEscape(const QString& s) {
  QString out = escapePlainText(s);
  out.replace(QLatin1Char('"'), QLatin1String("&quot;"));
  return out;
}

QString replaceShortcodes(const QString& text) {
  if (!text.contains(QLatin1Char(':'))) return text;
  static const QRegularExpression code(QStringLiteral(":([a-z0-9_+\\-]+):"));
  QString out;
  qsizetype last = 0;
  for (auto it = code.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    const QByteArray name = m.captured(1).toUtf8();
    const std::string_view emoji = emojiForShortcode(std::string_view(name.constData(), size_t(name.size())));
    if (emoji.empty()) continue;
    out += QStringView(text).mid(last, m.capturedStart() - last);
    out += QString::fromUtf8(emoji.data(), qsizetype(emoji.size()));
    last = m.capturedEnd();
  }
  if (last == 0) return text;
  out += QStringView(text).mid(last);
  return out;
}

// "[!NOTE]" and its kin, alone on the first line of a quote.
bool takeAlert(cmark_node* quote, QString& kind) {
  cmark_node* para = cmark_node_first_child(quote);
  if (!para || cmark_node_get_type(para) != CMARK_NODE_PARAGRAPH) return false;
  cmark_node* marker = cmark_node_first_child(para);
  if (!marker || cmark_node_get_type(marker) != CMARK_NODE_TEXT) return false;
  cmark_node* after = cmark_node_next(marker);
  if (after && cmark_node_get_type(after) != CMARK_NODE_SOFTBREAK && cmark_node_get_type(after) != CMARK_NODE_LINEBREAK)
    return false;
  static const QRegularExpression re(QStringLiteral("^\\s*\\[!(NOTE|TIP|IMPORTANT|WARNING|CAUTION)\\]\\s*$"),
                                     QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = re.match(literalOf(marker));
  if (!m.hasMatch()) return false;
  kind = m.captured(1).toLower();
  cmark_node_unlink(marker);
  cmark_node_free(marker);
  if (after) {
    cmark_node_unlink(after);
    cmark_node_free(after);
  }
  if (!cmark_node_first_child(para)) {
    cmark_node_unlink(para);
    cmark_node_free(para);
  }
  return true;
}

QString alertTitle(const QString& kind, const AlertTitles& t) {
  if (kind == QLatin1String("tip")) return t.tip;
  if (kind == QLatin1String("important")) return t.important;
  if (kind == QLatin1String("warning")) return t.warning;
  if (kind == QLatin1String("caution")) return t.caution;
  return t.note;
}

void applyPasses(cmark_node* doc, const AlertTitles& titles) {
  mergeTexts(doc);
  std::vector<cmark_node*> nodes;
  collect(doc, nodes);
  QSet<QString> ids;
  for (cmark_node* n : nodes) {
    switch (cmark_node_get_type(n)) {
      case CMARK_NODE_TEXT: {
        // Most text has no colon: no shortcode, no conversion.
        const char* raw = cmark_node_get_literal(n);
        if (!raw || !std::strchr(raw, ':')) break;
        const QString text = QString::fromUtf8(raw);
        const QString replaced = replaceShortcodes(text);
        if (replaced != text) setLiteral(n, replaced);
        break;
      }
      case CMARK_NODE_CODE: {
        const char* raw = cmark_node_get_literal(n);
        if (!raw || (raw[0] != '#' && raw[0] != 'r' && raw[0] != 'h' && raw[0] != 'R' && raw[0] != 'H' && raw[0] != ' ')) break;
        const QString literal = QString::fromUtf8(raw);
        const QString hex = colorLiteralHex(literal);
        if (hex.isEmpty()) break;
        cmark_node* html = cmark_node_new(CMARK_NODE_HTML_INLINE);
        setLiteral(html, QStringLiteral("<code>") + escapePlainText(literal) +
                             QStringLiteral("<span class=\"color-swatch\" data-color=\"") + hex +
                             QStringLiteral("\"></span></code>"));
        cmark_node_replace(n, html);
        cmark_node_free(n);
        break;
      }
      default: break;
    }
  }
  // Blocks last, inner ones first, so that a replaced block's children were already seen.
  for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
    cmark_node* n = *it;
    const cmark_node_type type = cmark_node_get_type(n);
    if (type == CMARK_NODE_BLOCK_QUOTE) {
      QString kind;
      if (!takeAlert(n, kind)) continue;
      replaceWithCustomBlock(n,
                             QStringLiteral("<div class=\"markdown-alert markdown-alert-") + kind +
                                 QStringLiteral("\"><p class=\"markdown-alert-title\">") +
                                 escapePlainText(alertTitle(kind, titles)) + QStringLiteral("</p>\n"),
                             QStringLiteral("</div>\n"));
    }
  }
  // Heading ids in document order, so that repeats number from the top.
  nodes.clear();
  collect(doc, nodes);
  for (cmark_node* n : nodes) {
    if (cmark_node_get_type(n) != CMARK_NODE_HEADING) continue;
    const QString level = QString::number(cmark_node_get_heading_level(n));
    const QString base = headingSlug(plainTextOf(n));
    QString id = base;
    for (int i = 1; ids.contains(id); ++i) id = base + QLatin1Char('-') + QString::number(i);
    ids.insert(id);
    replaceWithCustomBlock(n, QStringLiteral("<h") + level + QStringLiteral(" id=\"") + attrEscape(id) + QStringLiteral("\">"),
                           QStringLiteral("</h") + level + QStringLiteral(">\n"));
  }
}

int channel(const QString& part, double scale) {
  QString p = part.trimmed();
  double v;
  if (p.endsWith(QLatin1Char('%'))) {
    bool ok = false;
    v = p.chopped(1).toDouble(&ok) / 100.0 * 255.0;
    if (!ok) return -1;
  } else {
    bool ok = false;
    v = p.toDouble(&ok) * scale;
    if (!ok) return -1;
  }
  return std::clamp(int(std::lround(v)), 0, 255);
}

// CSS's HSL conversion; hue in degrees, saturation and lightness 0..1.
std::array<int, 4> hslToRgb(double h, double s, double l) {
  auto f = [&](double n) {
    const double k = std::fmod(n + h / 30.0, 12.0);
    const double a = s * std::min(l, 1.0 - l);
    const double v = l - a * std::max(-1.0, std::min({k - 3.0, 9.0 - k, 1.0}));
    return std::clamp(int(std::lround(v * 255.0)), 0, 255);
  };
  return {f(0), f(8), f(4), 255};
}

}  // namespace

std::string_view emojiForShortcode(std::string_view name) {
  const auto* end = std::end(kEmoji);
  const auto* it = std::lower_bound(std::begin(kEmoji), end, name,
                                    [](const EmojiEntry& e, std::string_view n) { return std::string_view(e.name) < n; });
  if (it == end || std::string_view(it->name) != name) return {};
  return it->text;
}

QString headingSlug(const QString& text) {
  QString out;
  for (const QChar c : text.trimmed().toLower()) {
    if (c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-')) out += c;
    else if (c.isSpace()) out += QLatin1Char('-');
    else if (c.isMark()) out += c;
  }
  return out;
}

QString colorLiteralHex(const QString& code) {
  const QString s = code.trimmed();
  static const QRegularExpression hex(QStringLiteral("^#([0-9a-fA-F]{3,4}|[0-9a-fA-F]{6}|[0-9a-fA-F]{8})$"));
  static const QRegularExpression func(QStringLiteral("^(rgba?|hsla?)\\(([^()]*)\\)$"), QRegularExpression::CaseInsensitiveOption);
  std::array<int, 4> rgba{0, 0, 0, 255};
  if (const QRegularExpressionMatch m = hex.match(s); m.hasMatch()) {
    QString digits = m.captured(1);
    if (digits.size() <= 4) {
      QString wide;
      for (QChar c : digits) wide += QString(2, c);
      digits = wide;
    }
    if (digits.size() == 6) digits += QLatin1String("ff");
    for (int i = 0; i < 4; ++i) rgba[size_t(i)] = digits.mid(i * 2, 2).toInt(nullptr, 16);
  } else if (const QRegularExpressionMatch f = func.match(s); f.hasMatch()) {
    const QString name = f.captured(1).toLower();
    QStringList parts = f.captured(2).split(QRegularExpression(QStringLiteral("\\s*[,/]\\s*|\\s+")), Qt::SkipEmptyParts);
    const bool alpha = name.endsWith(QLatin1Char('a'));
    if (parts.size() != 3 && parts.size() != 4) return {};
    if (alpha && parts.size() != 4) return {};
    if (name.startsWith(QLatin1String("rgb"))) {
      for (int i = 0; i < 3; ++i) {
        rgba[size_t(i)] = channel(parts[i], 1.0);
        if (rgba[size_t(i)] < 0) return {};
      }
    } else {
      bool ok = false;
      QString hue = parts[0];
      if (hue.endsWith(QLatin1String("deg"))) hue.chop(3);
      const double h = hue.toDouble(&ok);
      if (!ok || !parts[1].endsWith(QLatin1Char('%')) || !parts[2].endsWith(QLatin1Char('%'))) return {};
      bool okS = false, okL = false;
      const double sat = std::clamp(parts[1].chopped(1).toDouble(&okS) / 100.0, 0.0, 1.0);
      const double light = std::clamp(parts[2].chopped(1).toDouble(&okL) / 100.0, 0.0, 1.0);
      if (!okS || !okL) return {};
      rgba = hslToRgb(std::fmod(std::fmod(h, 360.0) + 360.0, 360.0), sat, light);
    }
    if (parts.size() == 4) {
      rgba[3] = channel(parts[3], 255.0);
      if (rgba[3] < 0) return {};
    }
  } else {
    return {};
  }
  QString out = QStringLiteral("#");
  for (int v : rgba) out += QStringLiteral("%1").arg(v, 2, 16, QLatin1Char('0'));
  return out;
}

QString markdownToHtml(const QString& markdown, const AlertTitles& titles) {
  // cmark's registry is global and unguarded; articles are converted on workers too.
  static std::once_flag registered;
  std::call_once(registered, [] { cmark_gfm_core_extensions_ensure_registered(); });
  const int options = CMARK_OPT_UNSAFE | CMARK_OPT_FOOTNOTES | CMARK_OPT_VALIDATE_UTF8;
  std::unique_ptr<cmark_parser, ParserDeleter> parser(cmark_parser_new(options));
  for (const char* name : {"table", "strikethrough", "autolink", "tasklist"})
    if (cmark_syntax_extension* ext = cmark_find_syntax_extension(name)) cmark_parser_attach_syntax_extension(parser.get(), ext);
  const QByteArray bytes = markdown.toUtf8();
  cmark_parser_feed(parser.get(), bytes.constData(), size_t(bytes.size()));
  std::unique_ptr<cmark_node, NodeDeleter> doc(cmark_parser_finish(parser.get()));
  if (!doc) return QStringLiteral("<p>") + escapePlainText(markdown) + QStringLiteral("</p>");
  applyPasses(doc.get(), titles);
  char* html = cmark_render_html(doc.get(), options, cmark_parser_get_syntax_extensions(parser.get()));
  if (!html) return QStringLiteral("<p>") + escapePlainText(markdown) + QStringLiteral("</p>");
  QString out = QString::fromUtf8(html);
  cmark_get_default_mem_allocator()->free(html);
  return out;
}

}  // namespace ks::html
