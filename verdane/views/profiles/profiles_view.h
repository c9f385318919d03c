#pragma once
// The profiles page: every stored profile as a card in a grid of one to three columns; a tap
// makes that profile current. The bar's add button opens the add-profile menu (a file, a link, a
// new custom profile); with no profile the empty view offers it too. The grid's state owns its
// scroll controller.
#include "platform/state/container.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/element.h"
#include "verdane/models/app/profile.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>

namespace ks::views {

// The address dialog of "Link": "URL", at most 2048 characters, http or https only; none when
// cancelled. Then the profile is added from it.
QCoro::Task<void> addProfileFromLinkAsked(sc::Container& container);
// Creates an empty custom profile named "Unnamed" and opens its editor (through the dashboard's
// custom-profile sheet); the current profile stays as it was when there is one.
void addCustomProfileAndOpen(tk::BuildContext& ctx, sc::Container& container);

// The popup of the add-profile button: File, Link, then Custom profile in a section of its own.
class AddProfileMenu : public tk::StatelessView {
 public:
  explicit AddProfileMenu(std::function<tk::ViewPtr(std::function<void()> open)> anchor) : anchor(std::move(anchor)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  std::function<tk::ViewPtr(std::function<void()> open)> anchor;
};

// The cards in list order, keyed by id, `columns` from the width less the list insets. With
// `reveal`, the current profile is scrolled into view when the grid is first shown on an active
// page.
class ProfilesGrid : public tk::StatefulView {
 public:
  ProfilesGrid(QList<Profile> profiles, std::optional<int64_t> currentProfileId, double spacing, bool reveal = false)
      : profiles(std::move(profiles)), currentProfileId(currentProfileId), spacing(spacing), reveal(reveal) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  QList<Profile> profiles;
  std::optional<int64_t> currentProfileId;
  double spacing;
  bool reveal;
};

// Where the grid scrolls to show the row of card `index` (of rows `rowHeight` high, `spacing`
// apart, `columns` wide, inside the vertical padding): none while that row is in view or without
// an index; else the middle of the offsets that put it at the bottom and at the top, within
// 0 ... `maxExtent`.
std::optional<double> profilesRevealOffset(std::optional<int> index, int columns, double rowHeight, double spacing,
                                           double padTop, double padBottom, double maxExtent, double offset, double viewport);

// The columns of the profiles grid in `width`: minimum card width 300 x the damped text scale.
int profilesColumnsFor(tk::BuildContext& ctx, double width, double spacing);

class ProfilesView : public tk::ConsumerView {
 public:
  tk::ViewPtr build(tk::BuildContext& ctx, tk::WatchRef& ref) const override;
};

}  // namespace ks::views
