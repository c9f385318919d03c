#define PCRE2_CODE_UNIT_WIDTH 16
#include "verdane/common/modules/mitm_regex.h"
#include <pcre2.h>

namespace ks {

struct MitmRegex::Code {
  pcre2_code* code = nullptr;
  ~Code() { if (code) pcre2_code_free(code); }
};

std::optional<MitmRegex> MitmRegex::compile(const QString& pattern, bool dotAll, bool caseless) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  uint32_t options = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF;
  if (dotAll) options |= PCRE2_DOTALL;
  if (caseless) options |= PCRE2_CASELESS;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.utf16()), PCRE2_SIZE(pattern.size()),
                                   options, &error, &offset, nullptr);
  if (!code) return std::nullopt;
  MitmRegex r;
  r.code_ = std::make_shared<Code>();
  r.code_->code = code;
  return r;
}

MitmRegex::Result MitmRegex::match(const QString& subject) const {
  pcre2_match_context* ctx = pcre2_match_context_create(nullptr);
  pcre2_set_match_limit(ctx, kMatchLimit);
  pcre2_set_depth_limit(ctx, kDepthLimit);
  pcre2_set_heap_limit(ctx, kHeapLimitKiB);
  pcre2_match_data* data = pcre2_match_data_create_from_pattern(code_->code, nullptr);
  int rc = pcre2_match(code_->code, reinterpret_cast<PCRE2_SPTR>(subject.utf16()), PCRE2_SIZE(subject.size()), 0, 0,
                       data, ctx);
  pcre2_match_data_free(data);
  pcre2_match_context_free(ctx);
  if (rc >= 0) return Result::match;
  if (rc == PCRE2_ERROR_NOMATCH) return Result::noMatch;
  return Result::limit;  // match, depth or heap limit, or any other run failure
}

}  // namespace ks
