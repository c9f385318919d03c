// The profile id scope: nested editors read the id from their context and rebuild only when it
// changes.
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "verdane/ui/profile_id_provider.h"

#include <gtest/gtest.h>

namespace ks::ui {
namespace {

struct Seen {
  int builds = 0;
  std::optional<int64_t> id;
};

// Records the id it sees on every build.
class IdReader : public tk::StatelessView {
 public:
  explicit IdReader(Seen* seen) : seen(seen) {}
  Seen* seen;
  tk::ViewPtr build(tk::BuildContext& ctx) const override {
    ++seen->builds;
    const ProfileIdProvider* scope = ProfileIdProvider::of(ctx);
    seen->id = scope ? std::optional<int64_t>(scope->profileId) : std::nullopt;
    return tk::SizedBox::shrink();
  }
};

TEST(ProfileIdProvider, DependantsRebuildOnlyForAnotherId) {
  Seen seen;
  // One reader view shared by every pump, so only the scope's notice rebuilds it.
  auto reader = tk::mk<IdReader>(&seen);
  tk::test::Tester t({100, 100});
  t.pumpView(tk::mk<ProfileIdProvider>(7, reader));
  EXPECT_EQ(seen.id, std::optional<int64_t>(7));
  EXPECT_EQ(seen.builds, 1);
  t.pumpView(tk::mk<ProfileIdProvider>(7, reader));
  EXPECT_EQ(seen.builds, 1);
  t.pumpView(tk::mk<ProfileIdProvider>(9, reader));
  EXPECT_EQ(seen.builds, 2);
  EXPECT_EQ(seen.id, std::optional<int64_t>(9));
}

TEST(ProfileIdProvider, OutsideAnyEditorThereIsNone) {
  Seen seen;
  tk::test::Tester t({100, 100});
  t.pumpView(tk::mk<IdReader>(&seen));
  EXPECT_EQ(seen.builds, 1);
  EXPECT_FALSE(seen.id.has_value());
}

}  // namespace
}  // namespace ks::ui
