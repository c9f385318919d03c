#pragma once
// The settings row that opens something over the page rather than as a page of the row: a plain
// press with the row chevron.
#include "platform/state/container.h"
#include "platform/toolkit/widgets/element.h"

#include <functional>

namespace ks::views {

// Runs with the container and the row's context, only while the row is mounted.
using ChevronRowOpen = std::function<void(sc::Container&, tk::BuildContext&)>;

// `title` with the chevron at the end; a tap runs `open`.
tk::ViewPtr chevronRow(tk::BuildContext& ctx, tk::ViewPtr title, ChevronRowOpen open);

}  // namespace ks::views
