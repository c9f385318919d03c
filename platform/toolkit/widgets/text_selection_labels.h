#pragma once
// The labels of the text-selection actions (text fields, selectable text), in the subtree's
// language: the application loads them from its catalogue through the localizations.
#include "platform/toolkit/widgets/localizations.h"

#include <QLocale>
#include <QString>
#include <functional>
#include <optional>

namespace tk {

class BuildContext;

// One language's labels; English where nothing was loaded.
struct TextSelectionLabels {
  QString cut = QStringLiteral("Cut");
  QString copy = QStringLiteral("Copy");
  QString paste = QStringLiteral("Paste");
  QString selectAll = QStringLiteral("Select all");
  bool operator==(const TextSelectionLabels&) const = default;
  // The nearest loaded labels, or the English ones.
  static const TextSelectionLabels& of(BuildContext& ctx);
};

// Gives the labels for a locale, none for a language it does not know (English then).
using TextSelectionLabelsLoader = std::function<std::optional<TextSelectionLabels>(const QLocale&)>;

// A delegate that loads the labels through `load`. Make it once at start-up: the localizations
// reload when their delegates are other objects.
DelegatePtr textSelectionLabelsDelegate(TextSelectionLabelsLoader load);

}  // namespace tk
