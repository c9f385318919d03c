/*
 * Checks which scroll controller sheetScrollController gives to content. Under a SheetScrollScope
 * the scope's factory makes it, and without a scope it is a PageScrollController; the requested
 * offset reaches the controller either way. A probe view makes the call while it builds and stores
 * the result for the test to examine.
 */
#include "tests/tessel_ui/support/element_tree.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/scroll_controller.h"

#include "tessel_ui/controls/sheet_scroll.h"

#include <gtest/gtest.h>

namespace tessel {
namespace {

using testing::Tree;

// Adds nothing but a distinct type, so the dynamic_cast can tell the factory's controller from
// others.
class SheetController : public tk::ScrollController {
 public:
  using ScrollController::ScrollController;
};

TEST(SheetScrollController, SheetContentGetsTheSheetsControllerPagesTheirOwn) {
  std::unique_ptr<tk::ScrollController> got;
  double askedWith = -1;
  auto probe = [&](double offset) {
    return tk::mk<tk::Builder>([&, offset](tk::BuildContext& c) -> tk::ViewPtr {
      got = sheetScrollController(c, offset);
      return nullptr;
    });
  };
  SheetScrollScope::Factory factory([&](double initial) -> std::unique_ptr<tk::ScrollController> {
    askedWith = initial;
    return std::make_unique<SheetController>(initial);
  });
  Tree sheet;
  sheet.show(tk::mk<SheetScrollScope>(factory, probe(24)));
  ASSERT_TRUE(got);
  EXPECT_TRUE(dynamic_cast<SheetController*>(got.get()));
  EXPECT_EQ(askedWith, 24);
  EXPECT_EQ(got->initialScrollOffset, 24);

  Tree page;
  page.show(probe(12));
  ASSERT_TRUE(got);
  EXPECT_TRUE(dynamic_cast<PageScrollController*>(got.get()));
  EXPECT_EQ(got->initialScrollOffset, 12);
}

}  // namespace
}  // namespace tessel
