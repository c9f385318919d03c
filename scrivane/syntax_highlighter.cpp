/*
 * Turns a line's text into styled spans and paragraphs, with a cache keyed by the text between the
 * two steps. Spans enter the cache on two paths: lineSpan tokenises on the calling thread, while
 * preHighlightLines hands the missing texts to a worker and stores the answers when its coroutine
 * resumes. Both paths use highlightText. buildHighlightedParagraph takes spans from the cache, or
 * from lineSpan when it may tokenise now, and falls back to the plain highlighter when there are
 * none.
 */
#include "scrivane/syntax_highlighter.h"
#include <QSet>
#include <cmath>

namespace scrivane {

namespace {

using Spans = std::vector<tk::TextSpan>;

// What a background batch gets: its own copies of everything it reads.
struct BatchInput {
  // Only the address is copied: a batch can outlast its highlighter, so the grammar must outlive
  // both.
  const highlight::Grammar* grammar = nullptr;
  std::shared_ptr<const highlight::HighlightTheme> styles;
  std::vector<QString> texts;
};

// Styles one text from the grammar's start state; a grammar that fails leaves the text in the
// base style. An empty text has nothing to style.
std::optional<Spans> highlightText(const highlight::Grammar& g, const highlight::HighlightTheme& styles,
                                   const QString& text) {
  if (text.isEmpty()) return std::nullopt;
  std::vector<highlight::TokenRun> runs;
  try {
    runs = g.tokenize(text, highlight::LineState()).runs;
  } catch (...) {
    runs.clear();
  }
  return styles.spans(text, runs);
}

// Gives one entry per input text in the same order, because the batch pairs texts and results by
// index.
std::vector<std::optional<Spans>> highlightAll(BatchInput in) {
  std::vector<std::optional<Spans>> out;
  out.reserve(in.texts.size());
  for (const QString& text : in.texts) out.push_back(highlightText(*in.grammar, *in.styles, text));
  return out;
}

}  // namespace

// styles_ and plain_ read the members, not the moved-from parameters, so textStyle_ and theme_
// must stay declared before them.
SyntaxHighlighter::SyntaxHighlighter(tk::TextStyle textStyle, EditorThemePtr theme, const highlight::Grammar& grammar)
    : textStyle_(std::move(textStyle)),
      theme_(std::move(theme)),
      grammar_(grammar),
      styles_(std::make_shared<highlight::HighlightTheme>(theme_, textStyle_)),
      plain_(textStyle_, theme_) {}

SyntaxHighlighter::~SyntaxHighlighter() { *alive_ = false; }

void SyntaxHighlighter::remember(QString text, std::optional<Spans> spans) {
  // Tested before the insert: with 8000 entries held, the cache is emptied and the new text
  // becomes its only entry.
  if (int(cache_.size()) > kMaxCachedLines - 1) cache_.clear();
  cache_.insert(std::move(text), std::move(spans));
}

bool SyntaxHighlighter::hasLineSpan(const QString& text) {
  if (text.size() > kMaxHighlightedLine) return true;
  return cache_.contains(text);
}

std::optional<std::vector<tk::TextSpan>> SyntaxHighlighter::lineSpan(const QString& text) {
  if (text.size() > kMaxHighlightedLine) return std::nullopt;
  auto it = cache_.constFind(text);
  // The held value may itself be none, as stored for an empty text; that is a hit too.
  if (it != cache_.constEnd()) return *it;
  std::optional<Spans> spans = highlightText(grammar_, *styles_, text);
  warmed_ = true;
  remember(text, spans);
  return spans;
}

rt::Future<void> SyntaxHighlighter::preHighlightLines(const std::vector<int64_t>& lines,
                                                      const std::function<QString(int64_t)>& lineTextOf) {
  // Lines asked for during a batch are not queued, so the caller has to ask again for those the
  // batch does not cover.
  if (inFlight_) return *inFlight_;
  // The texts not held yet, distinct, in first order.
  BatchInput in;
  in.grammar = &grammar_;
  in.styles = styles_;
  QSet<QString> seen;
  qsizetype units = 0;
  for (int64_t line : lines) {
    QString text = lineTextOf(line);
    // An empty text is not skipped: its none result gets cached, and hasLineSpan then answers true
    // for it.
    if (text.size() > kMaxHighlightedLine || cache_.contains(text) || seen.contains(text)) continue;
    seen.insert(text);
    units += text.size();
    in.texts.push_back(std::move(text));
  }
  rt::Completer<void> nothing;
  if (in.texts.empty()) {
    nothing.complete();
    return nothing.future();
  }
  // Once the grammar has been used, fewer than 3 short texts are done at once.
  if (warmed_ && in.texts.size() < 3 && units < 256) {
    for (const QString& text : in.texts) lineSpan(text);
    nothing.complete();
    return nothing.future();
  }

  rt::Completer<void> done;
  inFlight_ = done.future();
  // The lambda captures nothing: a coroutine's frame keeps its parameters, but captures would die
  // with the lambda object when this function returns.
  auto body = [](SyntaxHighlighter* self, std::weak_ptr<bool> alive, BatchInput input,
                 rt::Completer<void> done) -> QCoro::Task<void> {
    // Copied before the input moves to the worker, as the texts are needed afterwards as cache
    // keys.
    std::vector<QString> texts = input.texts;
    std::exception_ptr error;
    std::vector<std::optional<Spans>> out;
    try {
      auto work = rt::inWorker(&highlightAll, std::move(input));
      out = co_await std::move(work);
    } catch (...) {
      error = std::current_exception();
    }
    // The weak pointer expires with the highlighter. From here on `self` may be gone, so only the
    // completer is used and waiters still get their answer.
    if (alive.expired()) {
      if (error) done.completeError(error);
      else done.complete();
      co_return;
    }
    // Cleared before the future completes, so that whoever waited on it can start the next batch.
    // After an error nothing is cached, and the same texts can be asked for again.
    self->inFlight_.reset();
    if (error) {
      done.completeError(error);
      co_return;
    }
    // A text's style depends on nothing else, so an edit meanwhile leaves the answer good.
    for (size_t k = 0; k < texts.size() && k < out.size(); ++k) self->remember(std::move(texts[k]), std::move(out[k]));
    self->warmed_ = true;
    done.complete();
  };
  rt::spawn(body(this, alive_, std::move(in), done), QStringLiteral("syntax highlighting"));
  return *inFlight_;
}

CodeParagraph SyntaxHighlighter::buildHighlightedParagraph(const QString& text, const CodeParagraphStyle& style,
                                                           bool allowHighlightNow, double width) {
  if (text.isEmpty()) return buildPlainParagraph(text, style, width);
  std::optional<Spans> spans;
  // Without permission to tokenise now, a text not in the cache is drawn plain.
  if (allowHighlightNow) {
    spans = lineSpan(text);
  } else if (auto held = cache_.constFind(text); held != cache_.constEnd()) {
    spans = *held;
  }
  if (!spans) return buildPlainParagraph(text, style, width);
  tk::TextStyle root = styles_->paragraphStyle();
  // The theme supplies the base, but font size and height come from the paragraph style; an empty
  // family list falls back to the text style's families.
  root.families = style.families.isEmpty() ? textStyle_.families : std::optional<QStringList>(style.families);
  root.fontSize = style.fontSize;
  root.height = style.height;
  tk::TextSpan span(QString(), root);
  span.children = std::move(*spans);
  auto p = std::make_shared<tk::TextPainter>(std::move(span));
  p->setStrutStyle(tk::StrutStyle{style.fontSize * style.height, true});  // rows never grow with a taller glyph
  p->layout(0, std::isfinite(width) ? width : tk::kInfinity);
  return p;
}

CodeParagraph SyntaxHighlighter::buildPlainParagraph(const QString& text, const CodeParagraphStyle& style,
                                                     double width) {
  return plain_.buildPlainParagraph(text, style, width);
}

LineHighlighterFactory syntaxHighlighterFactory() {
  return [](const tk::TextStyle& textStyle, const EditorThemePtr& theme,
            const QString& language) -> std::unique_ptr<LineHighlighter> {
    const highlight::Grammar* grammar = highlight::grammarNamed(language);
    // No grammar means no highlighter. The highlighter keeps a reference to the grammar, not a
    // copy.
    if (!grammar) return nullptr;
    return std::make_unique<SyntaxHighlighter>(textStyle, theme, *grammar);
  };
}

}  // namespace scrivane
