#pragma once
// What a list page shows in place of its content: a loading view, its empty view, the
// no-search-results view or the content, switched with motion; and the empty view itself.
#include "platform/toolkit/widgets/element.h"
#include "tessel_ui/surfaces/empty_illustration.h"

#include <QString>
#include <optional>

namespace tessel {

// The empty view: an illustration over a title, a description and an action, entering one after
// another. Its state owns its scroll controller.
class NullStatus : public tk::StatefulView {
 public:
  explicit NullStatus(IllustrationPtr illustration) : illustration(std::move(illustration)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  std::optional<QString> label;
  std::optional<QString> description;
  tk::ViewPtr action;
  IllustrationPtr illustration;
};

// Picks loading, empty, no results or content from the page's flags. On a pushed page it holds
// the loading view at least 400 ms and reveals once the page has settled; once revealed it
// never shows the loading view again. Its state owns the hold timer.
class NullStatusSwitcher : public tk::StatefulView {
 public:
  explicit NullStatusSwitcher(tk::ViewPtr child) : child(std::move(child)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  bool loading = false;
  bool empty = false;
  bool searching = false;
  tk::ViewPtr loadingStatus;                // default: a centred relay indicator
  std::shared_ptr<NullStatus> emptyStatus;  // none: an empty box in the empty slot
  tk::ViewPtr child;

  enum class Slot { loading, empty, noResults, content };
};

// The magnifier of the no-search-results view.
IllustrationPtr searchIllustration();

// Whether entrances show their final picture at once: reduced motion, or a route carrying `ctx`
// (its page, or a sheet around it) is still arriving.
bool skipsEntrance(tk::BuildContext& ctx);

}  // namespace tessel
