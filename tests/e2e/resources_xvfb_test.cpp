// The resource pages' road in the product's real window on a private X server, with the stand-in
// core and panel as processes: the dashboard's "Chain proxy" card opens the chain-proxy page and
// its "Override script" card the scripts page. Pictures of each step go to the gallery.
#include "tests/support/core_road.h"

#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

using kstest::differ;
using kstest::settle;

// Places in the 800 x 600 window, from pictures of the pages.
const QPoint kChainCard(240, 400);      // the dashboard's "Chain proxy" card
const QPoint kScriptsCard(600, 400);    // its "Override script" card

QJsonObject settings() {
  return {{"appSettingProps", QJsonObject{{"dashboardWidgets", QJsonArray{"landingProxyButton", "overrideScriptsButton"}}}}};
}

class ResourcesOnXvfb : public kstest::CoreRoad {
 protected:
  void SetUp() override { openCoreRoad("resources-xvfb-test", QStringLiteral("kestrova-gallery/resources-e2e")); }
  void back() {
    kstest::key("Escape");
    settle(800);
  }
};

TEST_F(ResourcesOnXvfb, TheChainProxyAndScriptCardsOpenTheirPages) {
  startProduct(settings());
  const QImage dashboard = shot("resources_e2e_dashboard");

  press(kChainCard, 1500);
  const QImage chain = shot("resources_e2e_chain_proxy");
  ASSERT_TRUE(differ(dashboard, chain, QRect(60, 100, 700, 300))) << "the chain-proxy page did not open";
  back();

  press(kScriptsCard, 1500);
  const QImage scripts = shot("resources_e2e_scripts");
  ASSERT_TRUE(differ(dashboard, scripts, QRect(60, 100, 700, 300))) << "the scripts page did not open";
  back();
}

}  // namespace
