#pragma once
// The custom-profile pages on the kit root over a container with a real database in a temporary
// folder: the database answers through the Qt loop, everything else runs on the tester's clock.
// The page links record which settings page was asked for.
#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "tessel_ui/shell/page_push.h"
#include "tests/support/gallery.h"
#include "tests/verdane/views/profiles/editor_rig.h"
#include "verdane/database/app_database.h"
#include "verdane/database/daos.h"
#include "verdane/providers/core_state.h"
#include "verdane/providers/list_profiles.h"
#include "verdane/providers/lists_custom.h"
#include "verdane/providers/state_global.h"
#include "verdane/ui/page_links.h"
#include "verdane/ui/scaffold.h"
#include "verdane/widgets/dialogs.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>
#include <memory>

namespace ks::views::testing {

struct CustomRig : EditorRig {
  QList<std::pair<QString, std::optional<int64_t>>> linked;  // settings pages asked for

  CustomRig(tk::Size size, Look look, const std::function<void(db::Database&)>& seed)
      : EditorRig(size, look, seed) {
    auto links = std::make_shared<ui::PageLinks>();
    auto record = [this](const char* what) {
      return [this, what](std::optional<int64_t> id) -> tk::ViewPtr {
        linked.push_back({QString::fromUtf8(what), id});
        return ui::baseScaffold(QString::fromUtf8(what), tk::SizedBox::expand());
      };
    };
    links->dnsSettings = record("dns");
    links->ntpSettings = record("ntp");
    links->snifferSettings = record("sniffer");
    links->tunSettings = record("tun");
    start(size, std::move(links));
  }
  void back() {
    nav->currentState()->maybePop();
    settle();
  }
  QImage picture(const QString& name) {
    QImage img = t.renderToImage();
    img.save(kstest::galleryFolder(QStringLiteral("profiles_custom")) + "/" + name + "_" + look.suffix() + ".png");
    return img;
  }
};

}  // namespace ks::views::testing
