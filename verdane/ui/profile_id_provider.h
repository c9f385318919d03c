#pragma once
// Carries the id of the profile that the nested editors below edit, so that they read it from
// their context instead of through every constructor.
#include "platform/toolkit/widgets/element.h"

#include <cstdint>

namespace ks::ui {

class ProfileIdProvider : public tk::InheritedView {
 public:
  ProfileIdProvider(int64_t profileId, tk::ViewPtr child) : InheritedView(std::move(child)), profileId(profileId) {}
  // Dependants rebuild only for another id.
  bool updateShouldNotify(const tk::InheritedView& old) const override {
    return static_cast<const ProfileIdProvider&>(old).profileId != profileId;
  }
  // The nearest scope (registering a dependency), or null outside any profile editor.
  static const ProfileIdProvider* of(tk::BuildContext& ctx) { return ctx.dependOn<ProfileIdProvider>(); }
  int64_t profileId;
};

}  // namespace ks::ui
