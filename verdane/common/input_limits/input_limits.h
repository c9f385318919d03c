#pragma once
// The formatter lists that cap and filter what single-line fields take.
#include "platform/toolkit/services/text_formatter.h"
#include <vector>

namespace ks {

struct TextInputLimits {
  // At most n characters.
  static std::vector<tk::FormatterPtr> limit(int n);
  // Digits 0 to 9 only, then at most n.
  static std::vector<tk::FormatterPtr> digitsOnly(int n);
  // No ",", which separates names in rules and groups, then at most n.
  static std::vector<tk::FormatterPtr> policyName(int n);
};

}  // namespace ks
