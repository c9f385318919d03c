#pragma once
// The rule pages on the kit root over a container with a real database in a temporary folder:
// the database answers through the Qt loop, everything else runs on the tester's virtual clock.
#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/testing/pictures.h"
#include "tessel_ui/shell/page_push.h"
#include "tests/support/gallery.h"
#include "tests/verdane/views/profiles/editor_rig.h"
#include "verdane/database/app_database.h"
#include "verdane/database/daos.h"
#include "verdane/providers/core_state.h"
#include "verdane/providers/list_profiles.h"
#include "verdane/providers/list_rules.h"
#include "verdane/providers/lists_custom.h"
#include "verdane/providers/state_global.h"
#include "verdane/ui/page_links.h"
#include "verdane/ui/scaffold.h"
#include "verdane/widgets/dialogs.h"

#include <QCoreApplication>
#include <QThread>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <memory>

namespace ks::views::testing {

struct RulesRig : EditorRig {
  int linkedCalls = 0;  // calls of the global added rules builder

  // `seed` fills the database before anything reads it; `extra` joins the container's overrides.
  RulesRig(tk::Size size, Look look, const std::function<void(db::Database&)>& seed, std::vector<sc::Override> extra = {})
      : EditorRig(size, look, seed) {
    extraOverrides = std::move(extra);
    auto links = std::make_shared<ui::PageLinks>();
    links->globalAddedRules = [this]() -> tk::ViewPtr {
      ++linkedCalls;
      return ui::baseScaffold(QStringLiteral("Global rules screen"), tk::SizedBox::expand());
    };
    start(size, std::move(links));
  }
  QList<Rule> storedRules(std::optional<int64_t> profile) {
    return onDb([profile](db::Database& d) { return profile ? d.rulesDao().queryProfileRules(*profile) : d.rulesDao().queryGlobalRules(); });
  }
  tk::SemanticsNode* labelled(const QString& label) {
    auto found = nodes([&](const tk::SemanticsNode& n) { return n.config.label == label; });
    return found.empty() ? nullptr : found.front();
  }
  // Runs the tap of the button whose tooltip is `tooltip`; false when there is none.
  bool press(const QString& tooltip) {
    auto found = nodes([&](const tk::SemanticsNode& n) {
      return n.config.isButton && n.config.tooltip == tooltip && n.config.actions.count(tk::SemanticsAction::tap);
    });
    if (found.empty()) return false;
    found.front()->config.actions.at(tk::SemanticsAction::tap)();
    settle();
    return true;
  }
  QImage picture(const QString& name) {
    QImage img = t.renderToImage();
    img.save(kstest::galleryFolder(QStringLiteral("profiles_rules")) + "/" + name + "_" + look.suffix() + ".png");
    return img;
  }
};

// A rule line with a given id and key.
inline Rule ruleLine(const QString& text, int64_t id, std::optional<QString> order = {}) {
  Rule r = Rule::parse(text, id);
  r.order = std::move(order);
  return r;
}

}  // namespace ks::views::testing
