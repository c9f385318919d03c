#pragma once
// A sheet that holds a navigator of its own, so that pages can be pushed inside it (a list, then a
// detail, then an editor) while the sheet stays open; and the surface its pages sit on.
#include "platform/runtime/runtime.h"
#include "platform/toolkit/widgets/element.h"

#include <functional>

namespace tessel {

// The sheet's page navigator on the page surface, sized to its current page; in a bottom sheet
// rounded like one, with the drag handle over it.
class PagedSheet : public tk::StatelessView {
 public:
  explicit PagedSheet(tk::ViewPtr navigator) : navigator(std::move(navigator)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  tk::ViewPtr navigator;
};

// The nested paged sheet. Back steps through the pushed pages first, then closes the sheet (through
// `onPop` when given); a dismissal (barrier tap, the sheet's close) runs `onDismiss` with whether
// pages are pushed, else closes. Registers its dismiss handler with the enclosing sheet route.
class NestedPagedSheet : public tk::StatefulView {
 public:
  explicit NestedPagedSheet(std::function<tk::ViewPtr(tk::BuildContext&)> builder) : builder(std::move(builder)) {}
  std::function<tk::ViewPtr(tk::BuildContext&)> builder;
  std::function<void()> onPop;
  std::function<rt::Future<void>(bool pagesPushed)> onDismiss;
  std::unique_ptr<tk::StateBase> createState() const override;
};

}  // namespace tessel
