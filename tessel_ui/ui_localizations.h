#pragma once
// The kit's own few labels, supplied by the application for the current locale.
#include "platform/toolkit/element.h"

#include <QString>

namespace tessel {

class UiLocalizations {
 public:
  virtual ~UiLocalizations() = default;
  virtual QString close() const = 0;
  virtual QString select() const = 0;
  virtual QString more() const = 0;
  virtual QString cancel() const = 0;
  virtual QString search() const = 0;
  virtual QString sort() const = 0;
  virtual QString back() const = 0;
  virtual QString hidePassword() const = 0;
  virtual QString showPassword() const = 0;
  virtual QString submit() const = 0;
  virtual QString reset() const = 0;
  virtual QString noSearchResults() const = 0;
  virtual QString clearSearch() const = 0;
  virtual QString dialog() const = 0;
  virtual QString showMore() const = 0;
  virtual QString showLess() const = 0;

  // The labels the nearest localizations loaded for the context's locale; the kit root always
  // installs them, so a context without them is a programming error.
  static const UiLocalizations& of(tk::BuildContext& ctx);
};


}  // namespace tessel
