#pragma once
// Input formatters that filter or limit an edit.
#include "platform/toolkit/services/text_editing.h"
#include <QRegularExpression>
#include <QString>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace tk {

// Rewrites an edit before it is applied; formatters run in order.
class TextInputFormatter {
 public:
  virtual ~TextInputFormatter() = default;
  virtual TextEditingValue formatEditUpdate(const TextEditingValue& oldValue, const TextEditingValue& newValue) const = 0;
};

// Formatters are shared and immutable.
using FormatterPtr = std::shared_ptr<const TextInputFormatter>;

// Limits the text to `maxLength` grapheme clusters; a longer insertion is cut.
class LengthLimitingTextInputFormatter : public TextInputFormatter {
 public:
  explicit LengthLimitingTextInputFormatter(int maxLength) : maxLength(maxLength) {}
  TextEditingValue formatEditUpdate(const TextEditingValue& o, const TextEditingValue& n) const override;
  int maxLength;
};

// Keeps (allow) or removes (deny) the matches of a pattern.
class FilteringTextInputFormatter : public TextInputFormatter {
 public:
  FilteringTextInputFormatter(QRegularExpression p, bool allow, QString replacement = {})
      : pattern(std::move(p)), allow(allow), replacement(std::move(replacement)) {}
  TextEditingValue formatEditUpdate(const TextEditingValue& o, const TextEditingValue& n) const override;
  static FormatterPtr digitsOnly();
  static FormatterPtr singleLine();
  // The whole text must match `p` (for example "^\d*\.?\d{0,2}$"); otherwise the edit is refused.
  static FormatterPtr wholeMatch(QRegularExpression p);
  QRegularExpression pattern;
  bool allow;
  QString replacement;
};

// A formatter from a function.
class FunctionFormatter : public TextInputFormatter {
 public:
  explicit FunctionFormatter(std::function<TextEditingValue(const TextEditingValue&, const TextEditingValue&)> f) : f(std::move(f)) {}
  TextEditingValue formatEditUpdate(const TextEditingValue& o, const TextEditingValue& n) const override { return f(o, n); }
  std::function<TextEditingValue(const TextEditingValue&, const TextEditingValue&)> f;
};

// Runs the formatters over the edit from `o` to `n`.
TextEditingValue applyFormatters(const std::vector<FormatterPtr>& fs, const TextEditingValue& o, const TextEditingValue& n);

}  // namespace tk
