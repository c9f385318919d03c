#include "verdane/common/input_limits/input_limits.h"

namespace ks {

namespace {

tk::FormatterPtr cap(int n) { return std::make_shared<tk::LengthLimitingTextInputFormatter>(n); }

}  // namespace

std::vector<tk::FormatterPtr> TextInputLimits::limit(int n) { return {cap(n)}; }

std::vector<tk::FormatterPtr> TextInputLimits::digitsOnly(int n) {
  static const tk::FormatterPtr digits =
      std::make_shared<tk::FilteringTextInputFormatter>(QRegularExpression(QStringLiteral("[0-9]")), true);
  return {digits, cap(n)};
}

std::vector<tk::FormatterPtr> TextInputLimits::policyName(int n) {
  static const tk::FormatterPtr noComma =
      std::make_shared<tk::FilteringTextInputFormatter>(QRegularExpression(QStringLiteral(",")), false);
  return {noComma, cap(n)};
}

}  // namespace ks
