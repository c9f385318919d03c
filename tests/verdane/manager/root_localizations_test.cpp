// The root's localizations hand the toolkit's text-selection labels over from the catalogue.
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/text_selection_labels.h"
#include "verdane/manager/root_localizations.h"

#include <gtest/gtest.h>

namespace ks {
namespace {

TEST(RootLocalizations, TextSelectionLabelsComeFromTheCatalogueOfTheLocale) {
  struct Case {
    const char* locale;
    tk::TextSelectionLabels labels;
  };
  const Case cases[] = {
      {"en", {"Cut", "Copy", "Paste", "Select all"}},
      {"fr", {"Couper", "Copier", "Coller", "Tout sélectionner"}},
      {"zh_TW", {"剪下", "複製", "貼上", "全選"}},
  };
  const std::vector<tk::DelegatePtr> delegates = rootLocalizationsDelegates();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    std::optional<tk::TextSelectionLabels> seen;
    tk::test::Tester t;
    t.pumpView(tk::mk<tk::Localizations>(QLocale(QString::fromLatin1(c.locale)), delegates, tk::mk<tk::Builder>([&seen](tk::BuildContext& ctx) {
      seen = tk::TextSelectionLabels::of(ctx);
      return tk::SizedBox::shrink();
    })));
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->cut, c.labels.cut);
    EXPECT_EQ(seen->copy, c.labels.copy);
    EXPECT_EQ(seen->paste, c.labels.paste);
    EXPECT_EQ(seen->selectAll, c.labels.selectAll);
  }
}

}  // namespace
}  // namespace ks
