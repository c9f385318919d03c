#pragma once
// The edit page of a file or url profile: name, URL, age secret key, auto update and its interval
// (url), or the configuration file (file), replaced by an uploaded file or by text edited in the
// configuration editor. Nothing is stored before a save that passes the checks; leaving asks the
// setup to re-apply. The state owns its text inputs and the pending file bytes.
#include "platform/toolkit/widgets/element.h"
#include "verdane/models/app/profile.h"

namespace ks::views {

class EditProfileView : public tk::StatefulView {
 public:
  explicit EditProfileView(Profile profile) : profile(std::move(profile)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  Profile profile;  // as the row had it when it opened the page
};

}  // namespace ks::views
