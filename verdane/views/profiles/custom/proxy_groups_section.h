#pragma once
// The proxy groups of a custom profile as a sliver of the profile's page: the header with sort,
// add, delete and select-all, the reorderable rows, copying and deleting after an in-use check,
// and the group editor opened in a nested form sheet. Its state owns the selection and sort mode.
#include "platform/toolkit/widgets/element.h"

#include <cstdint>

namespace ks::views {

class CustomProxyGroupsSection : public tk::StatefulView {
 public:
  explicit CustomProxyGroupsSection(int64_t profileId) : profileId(profileId) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  int64_t profileId;
};

}  // namespace ks::views
