#include "scrivane/syntax_highlighter.h"
#include <QElapsedTimer>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace scrivane {

// What a background batch hands back: exit states and text hashes of its line range, and the
// styled lines by entry state and text.
struct detail::HighlightBatch {
  std::vector<highlight::LineState> exits;
  std::vector<size_t> hashes;
  std::vector<std::tuple<highlight::LineState, QString, std::vector<tk::TextSpan>>> spans;
};
using BatchOutput = detail::HighlightBatch;

using highlight::LineState;
using highlight::LineStates;

namespace {

// What a background batch gets: its own copies of everything it reads.
struct BatchInput {
  const highlight::Grammar* grammar = nullptr;
  std::shared_ptr<const highlight::HighlightTheme> styles;
  // Lines [from, from + texts.size()) whose states are followed from `entry`; `wanted` marks
  // the ones to style.
  int64_t from = 0;
  LineState entry;
  std::vector<QString> texts;
  std::vector<char> wanted;
  // Lines whose entry states are known: styled alone.
  std::vector<std::pair<LineState, QString>> alone;
};


bool styled(const QString& text) { return !text.isEmpty() && text.size() <= kMaxHighlightedLine; }

// Tokenises and styles one line; a grammar that fails leaves the text in the base style.
highlight::LineTokens tokenize(const highlight::Grammar& g, const QString& text, const LineState& entry) {
  try {
    return g.tokenize(text, entry);
  } catch (...) {
    return highlight::LineTokens{{}, entry};
  }
}

BatchOutput runBatch(BatchInput in) {
  BatchOutput out;
  LineState state = std::move(in.entry);
  out.exits.reserve(in.texts.size());
  out.hashes.reserve(in.texts.size());
  for (size_t k = 0; k < in.texts.size(); ++k) {
    const QString& text = in.texts[k];
    highlight::LineTokens t = tokenize(*in.grammar, text, state);
    if (in.wanted[k]) out.spans.emplace_back(state, text, in.styles->spans(text, t.runs));
    out.exits.push_back(t.exit);
    out.hashes.push_back(LineStates::hashOf(text));
    state = std::move(t.exit);
  }
  for (auto& [entry, text] : in.alone) {
    highlight::LineTokens t = tokenize(*in.grammar, text, entry);
    out.spans.emplace_back(entry, text, in.styles->spans(text, t.runs));
  }
  return out;
}

}  // namespace

SyntaxHighlighter::SyntaxHighlighter(tk::TextStyle textStyle, EditorThemePtr theme, const highlight::Grammar& grammar)
    : textStyle_(std::move(textStyle)),
      theme_(std::move(theme)),
      grammar_(grammar),
      styles_(std::make_shared<highlight::HighlightTheme>(theme_, textStyle_)),
      plain_(textStyle_, theme_) {}

SyntaxHighlighter::~SyntaxHighlighter() { *alive_ = false; }

void SyntaxHighlighter::remember(Key key, Spans spans) {
  if (int(cache_.size()) > kMaxCachedLines - 1) cache_.clear();
  cache_.insert_or_assign(std::move(key), std::move(spans));
}

const SyntaxHighlighter::Spans* SyntaxHighlighter::cached(const QString& text) const {
  auto state = viewStates_.constFind(text);
  if (state == viewStates_.constEnd()) return nullptr;
  auto it = cache_.find(Key{*state, text});
  return it == cache_.end() ? nullptr : &it->second;
}

std::optional<LineState> SyntaxHighlighter::stateInView(const QString& text) {
  auto it = viewStates_.constFind(text);
  if (it != viewStates_.constEnd()) return *it;
  // A text new since the view was taken (the line being typed): find its line.
  if (viewTextOf_) {
    for (int64_t line : viewLines_) {
      if (viewTextOf_(line) != text) continue;
      std::optional<LineState> entry = states_.entry(line);
      if (entry) viewStates_.insert(text, *entry);
      return entry;
    }
  }
  return std::nullopt;
}

void SyntaxHighlighter::takeView(const std::vector<int64_t>& lines, const std::function<QString(int64_t)>& lineTextOf) {
  viewLines_ = lines;
  viewTextOf_ = lineTextOf;
  viewStates_.clear();
  for (int64_t line : lines) {
    QString text = lineTextOf(line);
    if (line < states_.known() && !states_.matches(line, LineStates::hashOf(text))) {
      // The line changed without an edit being reported: its state and those below are stale.
      states_.truncate(line);
      ++version_;
    }
    std::optional<LineState> entry = states_.entry(line);
    if (entry && !viewStates_.contains(text)) viewStates_.insert(text, *entry);
  }
}

bool SyntaxHighlighter::hasLineSpan(const QString& text) {
  if (text.size() > kMaxHighlightedLine) return true;
  return cached(text) != nullptr;
}

std::optional<std::vector<tk::TextSpan>> SyntaxHighlighter::lineSpan(const QString& text) {
  if (text.size() > kMaxHighlightedLine) return std::nullopt;
  std::optional<LineState> state = stateInView(text);
  Key key{state.value_or(LineState()), text};
  auto it = cache_.find(key);
  if (it != cache_.end()) return it->second;
  Spans spans = styles_->spans(text, tokenize(grammar_, text, key.state).runs);
  warmed_ = true;
  remember(std::move(key), spans);
  return spans;
}

std::optional<std::vector<tk::TextSpan>> SyntaxHighlighter::lineSpanAt(int64_t line, const QString& text) {
  if (text.size() > kMaxHighlightedLine) return std::nullopt;
  std::optional<LineState> state = states_.entry(line);
  if (!state) return std::nullopt;
  Key key{*state, text};
  auto it = cache_.find(key);
  if (it != cache_.end()) return it->second;
  Spans spans = styles_->spans(text, tokenize(grammar_, text, key.state).runs);
  warmed_ = true;
  remember(std::move(key), spans);
  return spans;
}

std::optional<uint64_t> SyntaxHighlighter::lineStyleKey(int64_t line) {
  std::optional<LineState> entry = states_.entry(line);
  if (!entry) return std::nullopt;
  return uint64_t(std::hash<std::string>()(*entry));
}

void SyntaxHighlighter::applyLineEdit(int64_t line, int64_t removed, int64_t inserted) {
  states_.applyLineEdit(line, removed, inserted);
  viewStates_.clear();
  ++version_;
}

rt::Future<void> SyntaxHighlighter::preHighlightLines(const std::vector<int64_t>& lines,
                                                      const std::function<QString(int64_t)>& lineTextOf) {
  takeView(lines, lineTextOf);
  if (inFlight_) return *inFlight_;
  rt::Completer<void> nothing;
  if (lines.empty()) {
    nothing.complete();
    return nothing.future();
  }
  int64_t last = *std::max_element(lines.begin(), lines.end());
  int64_t known = states_.known();

  BatchInput in;
  in.grammar = &grammar_;
  in.styles = styles_;
  // Styled lines whose entry states are known, distinct, in first order.
  QSet<QString> seen;
  std::vector<std::pair<LineState, QString>> alone;
  std::vector<int64_t> pending;  // lines below the known states that want styling
  for (int64_t line : lines) {
    QString text = lineTextOf(line);
    if (!styled(text)) continue;
    std::optional<LineState> entry = states_.entry(line);
    if (!entry) {
      pending.push_back(line);
      continue;
    }
    if (cache_.count(Key{*entry, text}) || seen.contains(text)) continue;
    seen.insert(text);
    alone.emplace_back(*entry, text);
  }
  bool catchUp = known <= last;
  if (!catchUp && alone.empty()) {
    nothing.complete();
    return nothing.future();
  }
  in.alone = std::move(alone);
  if (catchUp) {
    in.from = known;
    in.entry = *states_.entry(known);
    int64_t to = std::min(last, known + kCatchUpLines - 1);
    QSet<int64_t> wanted(pending.begin(), pending.end());
    in.texts.reserve(size_t(to - known + 1));
    // The texts are read on this thread: a batch takes what a slice of a frame can read.
    QElapsedTimer reading;
    reading.start();
    for (int64_t line = known; line <= to; ++line) {
      in.texts.push_back(lineTextOf(line));
      in.wanted.push_back(wanted.contains(line) && styled(in.texts.back()) ? 1 : 0);
      if (line - known >= kMinCatchUpLines && (line & 255) == 0 && reading.nsecsElapsed() > kCatchUpReadNs) break;
    }
  }
  // Once the grammar has been used, fewer than 3 short lines are done at once.
  qsizetype units = 0;
  for (const QString& t : in.texts) units += t.size();
  for (auto& a : in.alone) units += a.second.size();
  if (warmed_ && in.texts.size() + in.alone.size() < 3 && units < 256) {
    int64_t from = in.from;
    applyBatch(from, runBatch(std::move(in)), true);
    nothing.complete();
    return nothing.future();
  }

  rt::Completer<void> done;
  inFlight_ = done.future();
  auto body = [](SyntaxHighlighter* self, std::weak_ptr<bool> alive, BatchInput input,
                 rt::Completer<void> done) -> QCoro::Task<void> {
    uint64_t version = self->version_;
    int64_t from = input.from;
    std::exception_ptr error;
    BatchOutput out;
    try {
      auto work = rt::inWorker(&runBatch, std::move(input));
      out = co_await std::move(work);
    } catch (...) {
      error = std::current_exception();
    }
    if (alive.expired()) {
      if (error) done.completeError(error);
      else done.complete();
      co_return;
    }
    self->inFlight_.reset();
    // A styled line holds for its entry state and text whatever was edited meanwhile; the states
    // followed down the lines hold only when nothing was.
    if (!error) self->applyBatch(from, std::move(out), version == self->version_);
    if (error) done.completeError(error);
    else done.complete();
  };
  rt::spawn(body(this, alive_, std::move(in), done), QStringLiteral("syntax highlighting"));
  return *inFlight_;
}

void SyntaxHighlighter::applyBatch(int64_t from, detail::HighlightBatch out, bool statesHold) {
  if (statesHold && !out.exits.empty()) states_.store(from, out.exits, out.hashes);
  for (auto& [entry, text, spans] : out.spans) remember(Key{std::move(entry), std::move(text)}, std::move(spans));
  warmed_ = true;
  if (viewTextOf_) {
    std::vector<int64_t> lines = viewLines_;
    std::function<QString(int64_t)> textOf = viewTextOf_;
    takeView(lines, textOf);
  }
}

CodeParagraph SyntaxHighlighter::buildHighlightedParagraph(const QString& text, const CodeParagraphStyle& style,
                                                           bool allowHighlightNow, double width) {
  if (text.isEmpty()) return buildPlainParagraph(text, style, width);
  std::optional<Spans> spans;
  if (allowHighlightNow) {
    spans = lineSpan(text);
  } else if (const Spans* held = cached(text)) {
    spans = *held;
  }
  if (!spans) return buildPlainParagraph(text, style, width);
  tk::TextStyle root = styles_->paragraphStyle();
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
    if (!grammar) return nullptr;
    return std::make_unique<SyntaxHighlighter>(textStyle, theme, *grammar);
  };
}

}  // namespace scrivane
