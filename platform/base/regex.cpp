#define PCRE2_CODE_UNIT_WIDTH 16
#include "platform/base/regex.h"
#include <chrono>
#include <pcre2.h>

namespace ks {

struct Regex::Code {
  pcre2_code* code = nullptr;
  Limits limits;
  bool wholeCharacters = false;
  int captures = 0;
  ~Code() {
    if (code) pcre2_code_free(code);
  }
};

namespace {

PCRE2_SPTR units(QStringView s) { return reinterpret_cast<PCRE2_SPTR>(s.utf16()); }

}  // namespace

// The per-search engine state: match data, limits and the JIT stack, made for one search and
// owned by it (so one Regex serves several threads at once).
class Regex::Search {
 public:
  explicit Search(const Code& code) : code_(code), started_(std::chrono::steady_clock::now()) {
    context_ = pcre2_match_context_create(nullptr);
    pcre2_set_match_limit(context_, code.limits.match);
    pcre2_set_depth_limit(context_, code.limits.depth);
    pcre2_set_heap_limit(context_, code.limits.heapKiB);
    // The JIT keeps its backtracking frames on this stack; it is bounded like the heap.
    stack_ = pcre2_jit_stack_create(32 * 1024, std::max<PCRE2_SIZE>(code.limits.heapKiB, 64) * 1024, nullptr);
    if (stack_) pcre2_jit_stack_assign(context_, nullptr, stack_);
    data_ = pcre2_match_data_create_from_pattern(code.code, nullptr);
  }
  ~Search() {
    pcre2_match_data_free(data_);
    if (stack_) pcre2_jit_stack_free(stack_);
    pcre2_match_context_free(context_);
  }
  Search(const Search&) = delete;
  Search& operator=(const Search&) = delete;

  // One engine call from `from`; the match is in span(0) and the groups after it.
  Result run(QStringView subject, qsizetype from) {
    const int rc = pcre2_match(code_.code, units(subject), PCRE2_SIZE(subject.size()), PCRE2_SIZE(from), 0, data_,
                               context_);
    if ((++calls_ & 63) == 0 && pastDeadline()) return Result::limit;
    if (rc >= 0) return Result::match;
    if (rc == PCRE2_ERROR_NOMATCH) return Result::noMatch;
    return Result::limit;  // match, depth, heap or JIT stack limit, or any other run failure
  }
  // Past an empty match at `at`: one unit, or a whole pair when asked.
  qsizetype step(QStringView subject, qsizetype at) const {
    if (code_.wholeCharacters && at + 1 < subject.size() && QChar::isHighSurrogate(subject[at].unicode()) &&
        QChar::isLowSurrogate(subject[at + 1].unicode()))
      return 2;
    return 1;
  }
  bool pastDeadline() const {
    return std::chrono::steady_clock::now() - started_ > std::chrono::milliseconds(code_.limits.deadlineMs);
  }
  Span span(int group) const {
    const PCRE2_SIZE* v = pcre2_get_ovector_pointer(data_);
    if (group >= int(pcre2_get_ovector_count(data_)) || v[2 * group] == PCRE2_UNSET) return {};
    return {qsizetype(v[2 * group]), qsizetype(v[2 * group + 1])};
  }

  // Calls fn(start, end) for every match in the JavaScript way; false on a limit.
  template <class F>
  bool each(QStringView subject, F&& fn) {
    qsizetype from = 0;
    while (from <= subject.size()) {
      const Result r = run(subject, from);
      if (r == Result::limit) return false;
      if (r == Result::noMatch) break;
      const Span s = span(0);
      fn(s.start, s.end);
      from = s.end > s.start ? s.end : s.end + step(subject, s.end);
    }
    return !pastDeadline();
  }

 private:
  const Code& code_;
  pcre2_match_context* context_ = nullptr;
  pcre2_jit_stack* stack_ = nullptr;
  pcre2_match_data* data_ = nullptr;
  std::chrono::steady_clock::time_point started_;
  uint32_t calls_ = 0;
};

std::optional<Regex> Regex::compile(const QString& pattern, Options options, Limits limits) {
  uint32_t flags = 0;
  QString source = pattern;
  if (options.syntax == Syntax::ecmaScript) {
    auto translated = detail::ecmaScriptToPcre(pattern, options.caseless, options.dotAll);
    if (!translated) return std::nullopt;
    source = *translated;
    // Unset groups match the empty text, as in ECMAScript; `$` without multi-line mode only
    // at the very end. Case folding beyond Latin-1 needs Unicode properties; the translation
    // spells out \d, \w, \s and \b so that they stay ASCII as ECMAScript has them.
    flags |= PCRE2_MATCH_UNSET_BACKREF;
    if (!options.multiLine) flags |= PCRE2_DOLLAR_ENDONLY;
    if (options.caseless) flags |= PCRE2_UCP;
  } else if (options.dotAll) {
    flags |= PCRE2_DOTALL;
  }
  if (options.multiLine) flags |= PCRE2_MULTILINE;
  if (options.caseless) flags |= PCRE2_CASELESS;

  pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
  // ECMAScript's line terminators are LF, CR, U+2028 and U+2029; ANY holds them all (and also
  // takes CR LF as one break, and VT, FF and NEL as breaks).
  if (options.syntax == Syntax::ecmaScript) pcre2_set_newline(context, PCRE2_NEWLINE_ANY);
  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code = pcre2_compile(units(source), PCRE2_SIZE(source.size()), flags, &error, &offset, context);
  pcre2_compile_context_free(context);
  if (!code) return std::nullopt;
  // Without the JIT (a platform without it) the interpreter runs under the same limits.
  pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
  auto c = std::make_shared<Code>();
  c->code = code;
  c->limits = limits;
  c->wholeCharacters = options.wholeCharacters;
  uint32_t captures = 0;
  pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &captures);
  c->captures = int(captures);
  Regex r;
  r.code_ = std::move(c);
  return r;
}

QString Regex::escape(QStringView literal) {
  static const QString special = QStringLiteral("\\^$.*+?()[]{}|/");
  QString out;
  out.reserve(literal.size() + 8);
  for (QChar c : literal) {
    if (special.contains(c)) out += QLatin1Char('\\');
    out += c;
  }
  return out;
}

Regex::Result Regex::match(QStringView subject) const {
  Search search(*code_);
  return search.run(subject, 0);
}

Regex::Found Regex::exec(QStringView subject, qsizetype from) const {
  Found found;
  if (from < 0 || from > subject.size()) return found;
  Search search(*code_);
  found.result = search.run(subject, from);
  if (found.result != Result::match) return found;
  found.match.whole = search.span(0);
  for (int g = 1; g <= code_->captures; ++g) found.match.groups.append(search.span(g));
  return found;
}

std::optional<std::vector<std::pair<int, int>>> Regex::findAll(QStringView subject) const {
  std::vector<std::pair<int, int>> out;
  Search search(*code_);
  if (!search.each(subject, [&](qsizetype s, qsizetype e) { out.emplace_back(int(s), int(e)); }))
    return std::nullopt;
  return out;
}

std::optional<QString> Regex::replaceAll(QStringView subject, QStringView replacement) const {
  QString out;
  qsizetype copied = 0;
  Search search(*code_);
  const bool done = search.each(subject, [&](qsizetype s, qsizetype e) {
    out += subject.mid(copied, s - copied);
    out += replacement;
    copied = e;
  });
  if (!done) return std::nullopt;
  out += subject.mid(copied);
  return out;
}

int Regex::captureCount() const { return code_->captures; }

}  // namespace ks
