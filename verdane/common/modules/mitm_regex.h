#pragma once
// Regular expressions that come from module text. Modules are outside input, so every
// match runs under fixed match, depth and heap limits: a hostile pattern fails the match
// instead of freezing the worker.
#include <QString>
#include <memory>
#include <optional>

namespace ks {

class MitmRegex {
 public:
  enum class Result { match, noMatch, limit };

  // none when the pattern does not compile.
  static std::optional<MitmRegex> compile(const QString& pattern, bool dotAll = false,
                                          bool caseless = false);

  // Whole-subject test is the caller's business (anchor the pattern); this finds a match.
  Result match(const QString& subject) const;

  // Backtracking budget of one match (PCRE2 match limit).
  static constexpr unsigned kMatchLimit = 200000;
  static constexpr unsigned kDepthLimit = 5000;
  static constexpr unsigned kHeapLimitKiB = 8192;

 private:
  struct Code;
  std::shared_ptr<Code> code_;
};

}  // namespace ks
