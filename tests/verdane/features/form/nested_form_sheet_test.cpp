// The nested form sheet's way out: back and a tap outside on an unchanged or changed record, with
// and without an inner page, the save question's three answers, one question at a time, and the
// form's own close after it stored its record.
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/overlays/paged_sheet_route.h"
#include "tessel_ui/theme/context.h"
#include "tests/verdane/features/form/list_editor_rig.h"
#include "verdane/features/form/nested_form_sheet.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/ui/profile_id_provider.h"

#include <gtest/gtest.h>

namespace ks::features {
namespace {
using testing::ListRig;
using tk::test::byText;

struct Rec {
  QString name;
  bool operator==(const Rec&) const = default;
};
class HeldRec final : public HeldValue<Rec> {
 public:
  HeldRec() : HeldValue<Rec>(Rec{"one"}) {}
};
inline constexpr sc::NotifierProvider<HeldRec> recProvider{"testRecProvider", sc::keepAlive};

struct Log {
  int saves = 0;
  tk::BuildContext* form = nullptr;
};

// The form: shows the record, binds a save that counts and closes the sheet.
class RecForm : public tk::StatefulView {
 public:
  explicit RecForm(std::shared_ptr<Log> log) : log(std::move(log)) {}
  std::shared_ptr<Log> log;
  std::unique_ptr<tk::StateBase> createState() const override;
};
class RecFormState : public tk::State<RecForm> {
 public:
  void didChangeDependencies() override {
    view().log->form = &context();
    std::shared_ptr<Log> log = view().log;
    tk::BuildContext* ctx = &context();
    NestedFormSheet::bindSave(context(), [log, ctx]() -> QCoro::Task<void> {
      log->saves++;
      tessel::BuildContextExtension::safeNestedPop(*ctx);
      co_return;
    });
  }
  tk::ViewPtr build(tk::BuildContext&) override {
    return tk::mk<tk::Consumer>([](tk::BuildContext&, tk::WatchRef& ref) -> tk::ViewPtr {
      return tk::mk<tk::Center>(tk::mk<tk::Text>("Record " + ref.watch(recProvider).name));
    });
  }
};
std::unique_ptr<tk::StateBase> RecForm::createState() const { return std::make_unique<RecFormState>(); }

struct Sheet {
  std::shared_ptr<Log> log = std::make_shared<Log>();
  ListRig rig{{1000, 800}, nullptr};
  rt::Future<void> closed;
  Sheet() {
    std::shared_ptr<Log> l = log;
    closed = showNestedFormSheet<Rec>(
        rig.navigator().context(), [](sc::Container& c) { return c.read(recProvider); },
        [l](tk::BuildContext&) -> tk::ViewPtr { return tk::mk<RecForm>(l); });
    rig.settle();
  }
  void change(const QString& name) {
    rig.container->notifier(recProvider)->setValue(Rec{name});
    rig.settle();
  }
  void pushInner() {
    tk::Navigator::maybeOf(*log->form)
        ->push(std::make_shared<tessel::PagedSheetRoute>([](tk::BuildContext&) -> tk::ViewPtr { return tk::mk<tk::Text>("Picker"); }));
    rig.settle();
  }
  void back() {
    // A back request of the window reaches the sheet's route, whose guard is the paged sheet's.
    rig.navigator().maybePop();
    rig.settle();
  }
  void tapOutside() {
    rig.t.tapAt({20, 400});
    rig.settle();
  }
  bool open() { return rig.t.exists(byText("Record " + rig.container->read(recProvider).name)) || rig.t.exists(byText("Picker")); }
  bool asks(const QString& q) { return rig.t.exists(byText(q)); }
};

// A sheet opened from inside a profile editor edits that profile: its content sees the opening
// context's profile id without being handed it; opened from outside any editor, it sees none
// unless one is given.
TEST(NestedFormSheet, TheSheetCarriesTheOpeningEditorsProfileId) {
  struct Case {
    const char* name;
    std::optional<int64_t> scope, given, seen;
  };
  const Case cases[] = {
      {"inside an editor", 7, std::nullopt, 7},
      {"inside an editor, the editor's id holds", 7, 9, 7},
      {"outside any editor", std::nullopt, std::nullopt, std::nullopt},
      {"outside any editor, with an id given", std::nullopt, 9, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tk::BuildContext* opener = nullptr;
    tk::ViewPtr home = tk::mk<tk::Builder>([&opener](tk::BuildContext& ctx) -> tk::ViewPtr {
      opener = &ctx;
      return tk::SizedBox::expand();
    });
    if (c.scope) home = tk::mk<ui::ProfileIdProvider>(*c.scope, home);
    ListRig rig({1000, 800}, home);
    ASSERT_TRUE(opener);
    std::optional<std::optional<int64_t>> seen;
    auto closed = showNestedFormSheet<Rec>(
        *opener, [](sc::Container& k) { return k.read(recProvider); },
        [&seen](tk::BuildContext& ctx) -> tk::ViewPtr {
          const ui::ProfileIdProvider* scope = ui::ProfileIdProvider::of(ctx);
          seen = scope ? std::optional<int64_t>(scope->profileId) : std::nullopt;
          return tk::mk<tk::Text>("Sheet");
        },
        {}, c.given);
    (void)closed;
    rig.settle();
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(*seen, c.seen);
  }
}

TEST(NestedFormSheet, AnUnchangedRecordLeavesAtOnceFromTheFirstPage) {
  for (bool outside : {false, true}) {
    Sheet s;
    ASSERT_TRUE(s.open());
    if (outside) s.tapOutside();
    else s.back();
    EXPECT_TRUE(s.closed.isDone()) << outside;
    EXPECT_FALSE(s.asks("Save the changes?"));
  }
}

TEST(NestedFormSheet, ATapOutsideAnInnerPageOfAnUnchangedRecordAsksFirst) {
  Sheet s;
  s.pushInner();
  ASSERT_TRUE(s.rig.t.exists(byText("Picker")));
  s.back();  // back only pops the inner page
  EXPECT_FALSE(s.rig.t.exists(byText("Picker")));
  EXPECT_FALSE(s.closed.isDone());
  s.pushInner();
  s.tapOutside();
  ASSERT_TRUE(s.asks("Are you sure you want to exit the current window?"));
  s.rig.tapText("Cancel");
  EXPECT_FALSE(s.closed.isDone());
  s.tapOutside();
  s.rig.tapText("Confirm");
  EXPECT_TRUE(s.closed.isDone());
  EXPECT_EQ(s.log->saves, 0);
}

TEST(NestedFormSheet, AChangedRecordAsksToSaveOnceWhicheverWayOut) {
  struct Case {
    const char* name;
    bool outside;
    std::optional<QString> answer;  // none: dismissed
    bool closed;
    int saves;
  } cases[] = {
      {"back, cancel", false, QString("Cancel"), true, 0},
      {"back, dismissed", false, std::nullopt, false, 0},
      {"back, confirm", false, QString("Confirm"), true, 1},
      {"outside, cancel", true, QString("Cancel"), true, 0},
      {"outside, confirm", true, QString("Confirm"), true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sheet s;
    s.change("two");
    if (c.outside) s.tapOutside();
    else s.back();
    ASSERT_TRUE(s.asks("Save the changes?"));
    EXPECT_FALSE(s.asks("Are you sure you want to exit the current window?"));
    if (c.answer) s.rig.tapText(*c.answer);
    else s.rig.dismissTop();
    EXPECT_EQ(s.closed.isDone(), c.closed);
    EXPECT_EQ(s.log->saves, c.saves);
    EXPECT_FALSE(s.asks("Save the changes?"));
  }
}

TEST(NestedFormSheet, AFormThatStoredItsChangedRecordLeavesWithoutAskingAgain) {
  // The form's own Save (or Delete) stores the record and closes the sheet: the record still
  // differs from the opening, yet nothing is left unsaved.
  Sheet s;
  s.change("two");
  NestedFormSheet::leave(*s.log->form);
  s.rig.settle();
  EXPECT_TRUE(s.closed.isDone());
  EXPECT_FALSE(s.asks("Save the changes?"));
  EXPECT_EQ(s.log->saves, 0);
}

TEST(NestedFormSheet, UndoingTheEditsByHandIsUnchangedAndRapidTapsAskOnce) {
  Sheet s;
  s.change("two");
  s.change("one");
  s.back();
  EXPECT_TRUE(s.closed.isDone());

  Sheet t;
  t.change("two");
  t.rig.t.tapAt({20, 400});
  t.rig.t.tapAt({20, 400});
  t.rig.settle();
  EXPECT_EQ(t.rig.t.elements(byText("Save the changes?")).size(), 1u);
  t.rig.tapText("Cancel");
  EXPECT_TRUE(t.closed.isDone());
}

}  // namespace
}  // namespace ks::features
