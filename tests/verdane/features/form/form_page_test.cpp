// Form rows, the form page and its batch section: how a row shares its width, the save action
// while saving and without a handler, the banner closing over 300 ms, the preview footer, the
// secret toggle, and the pictures of a whole form.
#include "platform/toolkit/foundation/change_notifier.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/widgets/listenable_builder.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/editable_text.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/widgets/text_editing_controller.h"
#include "tessel_ui/controls/switch.h"
#include "tessel_ui/surfaces/loading.h"
#include "tessel_ui/overlays/sheet.h"
#include "tessel_ui/overlays/text_field.h"
#include "tessel_ui/surfaces/surface.h"
#include "tests/verdane/features/form/form_harness.h"
#include "verdane/features/form/form_page.h"
#include "verdane/features/form/form_row.h"
#include "verdane/ui/scaffold.h"
#include "verdane/widgets/error_banner.h"
#include "verdane/widgets/preview_choice.h"

#include <gtest/gtest.h>

namespace ks::features {
namespace {
using testing::Shown;
using tk::test::byText;
using tk::test::byType;

const QString kLong = "A row title long enough to need more than half of the row to be shown on one line";

// A page of one section holding `rows`, rebuilt when the error text changes.
struct Form {
  tk::ValueNotifier<std::optional<QString>> error{std::nullopt};
  std::function<tk::Views()> rows;
  tk::Fn<void()> onSave;
  bool saving = false;
  tk::ViewPtr view() {
    return tk::ValueListenableBuilder<std::optional<QString>>(
        &error, [this](tk::BuildContext&, const std::optional<QString>& text, const tk::ViewPtr&) -> tk::ViewPtr {
          auto page = tk::mk<FormPage>("Listener", tk::Views{widgets::generateSection(rows(), QString("Basic info"))});
          page->errorText = text;
          page->onSave = onSave;
          page->isSaving = saving;
          return page;
        });
  }
};

TEST(FormRow, TheTitleTakesTheWholeRowAloneAndHalfBesideAControl) {
  struct Case {
    const char* name;
    bool control;
  } cases[] = {{"alone", false}, {"beside a control", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tk::TextEditingController text("8080");
    Form f;
    f.rows = [&] {
      tk::ViewPtr field;
      if (c.control) field = tk::mk<FormRowTextField>(&text);
      return tk::Views{tk::mk<FormRow>(kLong, field)};
    };
    Shown s({700, 500}, f.view());
    const tk::Rect row = s.t.globalRect(byType<FormRow>());
    const tk::Rect title = s.t.globalRect(byText(kLong));
    const double inner = row.width() - 2 * 20;  // the row's content between its item insets
    if (!c.control) {
      EXPECT_GT(title.width(), inner / 2 + 20);
      EXPECT_LE(title.right, row.right - 20 + 0.5);
    } else {
      EXPECT_LE(title.width(), (inner - 16) / 2 + 0.5);
      const tk::Rect value = s.t.globalRect(byType<tessel::TextField>());
      EXPECT_GE(value.left, title.right + 16 - 0.5);
      EXPECT_NEAR(value.right, row.right - 20, 1.5);  // to the end of the row
      // The row is as tall as the kit's list row.
      EXPECT_NEAR(row.height(), 52, 8);
    }
    // Two lines at most: cut with the rest in a tooltip rather than a third line.
    EXPECT_LT(title.height(), 3 * 16);
  }
}

TEST(FormPage, TheSaveActionIsBusyWhileSavingAndDisabledWithoutAHandler) {
  struct Case {
    const char* name;
    bool handler, saving;
    bool enabled;
  } cases[] = {{"ready", true, false, true}, {"saving", true, true, false}, {"no handler", false, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int saves = 0;
    Form f;
    f.rows = [] { return tk::Views{tk::mk<FormRow>("Port")}; };
    if (c.handler) f.onSave = [&saves] { ++saves; };
    f.saving = c.saving;
    Shown s({700, 500}, f.view(), {}, !c.saving);
    EXPECT_EQ(s.t.exists(byType<tessel::ActivityIndicator>()), c.saving);
    tk::SemanticsNode* save = s.button("Save");
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->config.isEnabled.value_or(true), c.enabled);
    const tk::Rect at = save->rect;
    s.t.tapAt(at.center());
    for (int i = 0; i < 20; ++i) s.t.pump(tk::ms(16));
    EXPECT_EQ(saves, c.enabled ? 1 : 0);
  }
}

TEST(FormPage, InAFormSheetTheSaveSitsAtTheFootBesideCancel) {
  int saves = 0;
  Shown s({900, 700}, ui::baseScaffold("Home", tk::SizedBox::expand()));
  tk::BuildContext* home = s.t.element(byText("Home"));
  auto closed = tessel::showFormSheet(
      [&saves](tk::BuildContext&) -> tk::ViewPtr {
        auto page = tk::mk<FormPage>("Add rule", tk::Views{widgets::generateSection({tk::mk<FormRow>("Content")}, std::nullopt, true)});
        page->onSave = [&saves] { ++saves; };
        page->saveTooltip = QString("Submit");
        return page;
      },
      *home);
  s.t.pumpAndSettle();
  ASSERT_TRUE(s.t.exists(byText("Cancel")));
  s.t.tap(byText("Submit"));
  EXPECT_EQ(saves, 1);
  s.t.tap(byText("Cancel"));
  s.t.pumpAndSettle();
  EXPECT_TRUE(closed.isDone());
}

TEST(FormPage, TheBannerClosesOver300MsAndTheRowsMoveUp) {
  Form f;
  f.rows = [] { return tk::Views{tk::mk<FormRow>("Port")}; };
  f.error.setValue(QString("Port cannot be empty"));
  Shown s({700, 500}, f.view());
  const double open = s.t.globalRect(byText("Port", false)).top;
  const double full = s.t.renderBox(byType<widgets::ErrorBanner>())->size.height;
  EXPECT_GT(full, 40);
  f.error.setValue(std::nullopt);
  s.t.pump();
  s.t.pump(tk::ms(150));
  EXPECT_NEAR(s.t.renderBox(byType<widgets::ErrorBanner>())->size.height / full, 0.5, 0.1);
  s.t.pumpAndSettle();
  EXPECT_DOUBLE_EQ(s.t.renderBox(byType<widgets::ErrorBanner>())->size.height, 0);
  EXPECT_NEAR(s.t.globalRect(byText("Port", false)).top, open - full, 0.5);
}

TEST(BatchSection, TheFooterCountsOnlyForANonBlankInput) {
  struct Case {
    const char* text;
    bool preview;
    std::optional<QString> footer;
  } cases[] = {
      {"   \n  ", true, std::nullopt},
      {"https://a.example\nhttps://b.example\nhttps://c.example\nhttps://d.example", true, QString("3 to add, 1 skipped as existing")},
      {"https://a.example", false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    tk::TextEditingController text(c.text);
    widgets::BatchInput<QString> input;
    input.label = "URL";
    input.hint = "One URL per line";
    std::optional<widgets::ParsedInput<QString>> preview;
    if (c.preview) preview = widgets::ParsedInput<QString>{{"a", "b", "c"}, 1, {}};
    auto page = tk::mk<FormPage>("Batch import", tk::Views{tk::mk<BatchSection<QString>>(input, &text, preview, nullptr)});
    Shown s({700, 500}, page);
    EXPECT_EQ(s.t.exists(byText("to add", true)), c.footer.has_value());
    if (c.footer) { EXPECT_TRUE(s.t.exists(byText(*c.footer))); }
    // At least four lines tall.
    EXPECT_GE(s.t.renderBox(byType<tessel::TextField>())->size.height, 4 * 16);
  }
}

// What a row field asks of the input method: its correction and suggestion choices reach the
// input's configuration, and either one off asks for no prediction.
const tk::TextInputConfiguration& inputConfigurationOf(Shown& s) {
  return static_cast<const tk::EditableText&>(s.t.element(byType<tk::EditableText>())->view()).configuration;
}

TEST(FormRowTextField, HandsItsCorrectionAndSuggestionChoicesToTheInput) {
  struct Case {
    const char* name;
    bool autocorrect, suggestions;
  };
  for (const Case c : {Case{"both on", true, true}, Case{"no correction", false, true}, Case{"neither", false, false}}) {
    tk::TextEditingController text("example.com");
    Form f;
    f.rows = [&] {
      auto field = tk::mk<FormRowTextField>(&text);
      field->autocorrect = c.autocorrect;
      field->enableSuggestions = c.suggestions;
      return tk::Views{tk::mk<FormRow>("Content", field)};
    };
    Shown s({700, 500}, f.view());
    const tk::TextInputConfiguration& config = inputConfigurationOf(s);
    EXPECT_EQ(config.autocorrect, c.autocorrect) << c.name;
    EXPECT_EQ(config.enableSuggestions, c.suggestions) << c.name;
    EXPECT_EQ(bool(config.qtHints() & Qt::ImhNoPredictiveText), !(c.autocorrect && c.suggestions)) << c.name;
  }
}

TEST(FormRowSecretTextField, StartsHiddenAndOnePressShowsTheText) {
  tk::TextEditingController secret("AGE-SECRET-KEY-1QQQ");
  Form f;
  f.rows = [&] { return tk::Views{tk::mk<FormRow>("Age secret key", tk::mk<FormRowSecretTextField>(&secret))}; };
  Shown s({700, 500}, f.view());
  // Hidden: the field publishes no value and is marked obscured.
  auto fields = s.nodes([](const tk::SemanticsNode& n) { return n.config.isTextField; });
  ASSERT_EQ(fields.size(), 1u);
  EXPECT_TRUE(fields[0]->config.isObscured);
  EXPECT_FALSE(fields[0]->config.value.contains("AGE"));
  ASSERT_NE(s.button("Show password"), nullptr);
  s.t.tapAt(s.button("Show password")->rect.center());
  s.t.pumpAndSettle();
  EXPECT_EQ(s.button("Show password"), nullptr);
  EXPECT_NE(s.button("Hide password"), nullptr);
  fields = s.nodes([](const tk::SemanticsNode& n) { return n.config.isTextField; });
  ASSERT_EQ(fields.size(), 1u);
  EXPECT_FALSE(fields[0]->config.isObscured);
  // Shown in clear, the key is still kept from prediction and learning.
  const tk::TextInputConfiguration& config = inputConfigurationOf(s);
  EXPECT_FALSE(config.autocorrect);
  EXPECT_FALSE(config.enableSuggestions);
  EXPECT_TRUE(config.qtHints() & Qt::ImhNoPredictiveText);
}

TEST(FormRow, SemanticsNameTheRowAndTellAnInvalidRowsProblem) {
  Form f;
  f.rows = [] {
    auto bad = tk::mk<FormRow>("Content", tk::mk<FormRowTextField>());
    bad->invalid = true;
    bad->invalidMessage = QString("Content cannot be empty");
    return tk::Views{tk::mk<FormRow>("Name"), bad};
  };
  Shown s({700, 500}, f.view());
  auto named = [&](const QString& label) {
    return s.nodes([&](const tk::SemanticsNode& n) { return n.config.label.contains(label); });
  };
  ASSERT_FALSE(named("Name").empty());
  auto content = named("Content");
  ASSERT_FALSE(content.empty());
  bool told = false;
  for (auto* n : content) told = told || n->config.hint == "Content cannot be empty";
  EXPECT_TRUE(told);
}

// A whole form: the banner, a titled group with a text row, an invalid row, a secret and a switch,
// in both themes with glass off and on.
TEST(FormPage, PicturesOfAFormWithAnInvalidRow) {
  for (const testing::Look& look : testing::allLooks()) {
    const QString name = "form_page_" + look.suffix();
    SCOPED_TRACE(name.toStdString());
    tk::TextEditingController port("7890"), empty, secret("AGE-SECRET-KEY-1");
    Form f;
    f.error.setValue(QString("Content cannot be empty"));
    f.onSave = [] {};
    f.rows = [&] {
      auto content = tk::mk<FormRow>("Content", [&] {
        auto field = tk::mk<FormRowTextField>(&empty);
        field->hintText = QString("Enter the rule content");
        return field;
      }());
      content->invalid = true;
      return tk::Views{tk::mk<FormRow>("Port", tk::mk<FormRowTextField>(&port)), content,
                       tk::mk<FormRow>("Age secret key", tk::mk<FormRowSecretTextField>(&secret)),
                       tk::mk<FormRow>("Match source IP", [] {
                         auto sw = tk::mk<tessel::Switch>(true);
                         sw->onChanged = [](bool) {};
                         return sw;
                       }())};
    };
    Shown s({520, 560}, f.view(), look);
    const QImage img = s.t.renderToImage();
    ks::testing::saveToGallery(img, name);
    const auto& scheme = s.scheme();
    // The banner in the error container's colour above the group.
    const tk::Rect banner = s.t.globalRect(byType<widgets::ErrorBanner>());
    const tk::Rect msg = s.t.globalRect(byText("Content cannot be empty"));
    EXPECT_GT(tk::test::fractionMatching(img, {banner.left + 30, msg.top - 10, banner.right - 30, msg.top - 4}, scheme.errorContainer, 0.03), 0.9);
    // Each row's title and value on one line, inside the window, none clipped.
    for (const QString& t : {QString("Port"), QString("Content"), QString("Enter the rule content"), QString("Age secret key")}) {
      const tk::Rect r = s.t.globalRect(byText(t));
      EXPECT_GE(r.left, 20) << t.toStdString();
      EXPECT_LE(r.right, 520 - 20 + 0.5) << t.toStdString();
    }
    // The hint stands at the end of its row, clear of the title.
    const tk::Rect content = s.t.globalRect(byText("Content"));
    const tk::Color hint = scheme.onSurfaceVariant;
    EXPECT_GT(tk::test::fractionMatching(img, {400, content.top, 480, content.bottom}, hint, 0.3), 0.02);
    EXPECT_LT(tk::test::fractionMatching(img, {content.right + 16, content.top, content.right + 96, content.bottom}, hint, 0.3), 0.005);
    // The value reads at the row's end in on-surface, on the title's line.
    const tk::Rect portRow = s.t.globalRect(byText("Port"));
    const tk::Rect value{420, portRow.top, 480, portRow.bottom};
    EXPECT_GT(tk::test::fractionMatching(img, value, scheme.onSurface, 0.25), 0.03);
    // The invalid row in the error container's colour.
    const tk::Rect bad = s.t.globalRect(byText("Content"));
    EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(img, {bad.left - 10, bad.center().dy}), scheme.errorContainer, 0.05));
    // The title reads in on-surface against its row.
    EXPECT_GT(tk::test::fractionMatching(img, s.t.globalRect(byText("Port")), scheme.onSurface, 0.25), 0.03);
  }
}

}  // namespace
}  // namespace ks::features

namespace ks::features {
namespace {

// The batch section in a form sheet: the input of four lines, the footer under the group, and
// Cancel and Submit at the foot, in both themes with glass off and on.
TEST(BatchSection, PicturesInAFormSheet) {
  for (const testing::Look& look : testing::allLooks()) {
    const QString name = "batch_section_sheet_" + look.suffix();
    SCOPED_TRACE(name.toStdString());
    tk::TextEditingController text("https://a.example/rules.yaml\nhttps://b.example/rules.yaml");
    Shown s({900, 700}, ui::baseScaffold("Home", tk::SizedBox::expand()), look);
    tk::BuildContext* home = s.t.element(byText("Home"));
    tessel::showFormSheet(
        [&text](tk::BuildContext&) -> tk::ViewPtr {
          widgets::BatchInput<QString> input;
          input.label = "URL";
          input.hint = "One URL per line";
          auto preview = widgets::ParsedInput<QString>{{"https://a.example/rules.yaml"}, 1, {}};
          auto page = tk::mk<FormPage>("Batch import", tk::Views{tk::mk<BatchSection<QString>>(input, &text, preview, nullptr)});
          page->saveTooltip = QString("Submit");
          page->onSave = [] {};
          return page;
        },
        *home);
    s.t.pumpAndSettle();
    const QImage img = s.t.renderToImage();
    ks::testing::saveToGallery(img, name);
    const tk::Rect footer = s.t.globalRect(byText("1 to add, 1 skipped as existing"));
    const tk::Rect field = s.t.globalRect(byType<tessel::TextField>());
    EXPECT_GT(footer.top, field.bottom);
    EXPECT_TRUE(s.t.exists(byText("Cancel")));
    EXPECT_TRUE(s.t.exists(byText("Submit")));
    // The typed lines read in on-surface.
    EXPECT_GT(tk::test::fractionMatching(img, {field.left, field.top, field.left + 200, field.top + 40}, s.scheme().onSurface, 0.25), 0.02);
  }
}

}  // namespace
}  // namespace ks::features
