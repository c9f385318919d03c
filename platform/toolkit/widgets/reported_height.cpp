/*
 * Lays out as a proxy box, then replaces only the height.
 */
#include "platform/toolkit/widgets/reported_height.h"
#include "platform/toolkit/rendering/proxy_box.h"

namespace tk {

void RenderReportedHeight::performLayout() {
  RenderProxyBox::performLayout();
  // With heights limited to 0..100, a reported 150 becomes 100.
  size = constraints().constrain({size.width, reportedHeight_});
}

}  // namespace tk
