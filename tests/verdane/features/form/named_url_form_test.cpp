// The named-URL form: its URL checks, the single and batch flows as the user meets them (refused
// submit, re-validation, mode switch, preview, skipped and existing URLs, dismissal), and pictures.
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/text_editing_controller.h"
#include "tessel_ui/overlays/text_field.h"
#include "tests/verdane/features/form/form_harness.h"
#include "verdane/features/form/form_row.h"
#include "verdane/features/form/named_url_form.h"
#include "verdane/l10n/l10n.h"
#include "verdane/ui/scaffold.h"
#include "verdane/widgets/error_banner.h"

#include <gtest/gtest.h>

namespace ks::features {
namespace {
using testing::Shown;
using tk::test::byText;
using tk::test::byType;

// The tests compare messages with literal English texts, so the language is fixed here.
const AppLocalizations& en() { return appLocalizationsFor(l10n::Language::en); }

// Narrows a finder to its match at index n, counted from 0. With too few matches it finds nothing
// instead of reading past the end. The finder is captured by value because the result is used
// after this call returns.
tk::test::Finder nth(tk::test::Finder f, size_t n) {
  return {[f, n](tk::Element* root) -> std::vector<tk::Element*> {
            auto all = f.find(root);
            if (all.size() <= n) return {};
            return {all[n]};
          },
          f.description + " #" + QString::number(n)};
}

// The three checks differ on purpose. The built-in one wants a well-formed URL with a host, the
// provider one wants http or https, and the batch one adds a length limit to whichever URL check
// applies.
TEST(NamedUrlChecks, BuiltInProviderAndBatch) {
  // The prefix has 18 characters, so the whole URL has 2058, just over the limit of 2048.
  const QString tooLong = "https://a.example/" + QString(2040, 'x');
  struct Case {
    const char* name;
    QString text;
    // An empty optional means the check accepts the text.
    std::optional<QString> builtIn, provider, batch;
  } cases[] = {
      {"empty", "", "URL cannot be empty", "URL cannot be empty", "URL cannot be empty"},
      {"blank is empty", "   ", "URL cannot be empty", "URL cannot be empty", "URL cannot be empty"},
      {"https, trimmed", "  https://a.example/r.yaml ", std::nullopt, std::nullopt, std::nullopt},
      {"http", "http://a.example:8080/r", std::nullopt, std::nullopt, std::nullopt},
      // An ftp address is a URL; only the provider check wants http or https.
      {"ftp with a host", "ftp://files.example/r.yaml", std::nullopt, "Only remote providers are supported",
       std::nullopt},
      {"ftp without a host", "ftp:///r.yaml", "URL must be a URL", "Only remote providers are supported",
       "URL must be a URL"},
      {"no scheme", "a.example/r.yaml", "URL must be a URL", "Only remote providers are supported", "URL must be a URL"},
      {"a bare @ in the user info", "https://u@v@a.example/r", std::nullopt, "Only remote providers are supported",
       std::nullopt},
      {"a file path", "file:///etc/hosts", "URL must be a URL", "Only remote providers are supported", "URL must be a URL"},
      {"longer than 2048", tooLong, std::nullopt, std::nullopt, "URL must be at most 2048 characters"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(namedUrlProblem(en(), c.text), c.builtIn);
    EXPECT_EQ(providerUrlProblem(en(), c.text), c.provider);
    // No URL check is passed, so the batch check falls back to the built-in rules. That is why ftp
    // with a host is accepted in this column.
    EXPECT_EQ(batchUrlProblem(en(), c.text, {}), c.batch);
  }
  // A given URL check replaces the built-in one, after the length check.
  const TextCheck provider = [](const QString& t) { return providerUrlProblem(en(), t); };
  // The built-in rules accept this address, so the refusal can only come from the check passed in.
  EXPECT_EQ(batchUrlProblem(en(), "ftp://files.example/r", provider), QString("Only remote providers are supported"));
  // The provider check alone accepts this URL, as the table shows, so the length limit still holds
  // when a check is given.
  EXPECT_EQ(batchUrlProblem(en(), tooLong, provider), QString("URL must be at most 2048 characters"));
}

// Just one issue is reported at a time, and the name comes before the URL.
TEST(NamedUrlIssue, TheLabelCheckTakesTheUntrimmedNameFirst) {
  QStringList seen;
  const TextCheck label = [&seen](const QString& t) -> std::optional<QString> {
    seen << t;
    if (t.trimmed() == "rules") return QString("Name already exists");
    return std::nullopt;
  };
  // Both fields are wrong here, a name already in use and an empty URL, yet only the name's issue
  // comes back.
  EXPECT_EQ(namedUrlIssue(en(), " rules ", "", label, {}), (NamedUrlIssue{NamedUrlField::label, "Name already exists"}));
  // The check got the spaces too, so a label check has to trim for itself if it wants to ignore
  // them. It also ran exactly once.
  EXPECT_EQ(seen, QStringList{" rules "});
  EXPECT_EQ(namedUrlIssue(en(), "other", "", label, {}), (NamedUrlIssue{NamedUrlField::url, "URL cannot be empty"}));
  // An empty name is allowed, and an empty check function counts as no check.
  EXPECT_EQ(namedUrlIssue(en(), "", "https://a.example", {}, {}), std::nullopt);
}

// A page with one of the two entry points open in a form sheet; `single` or `many` holds the result.
struct Form {
  // Drives the sheet as a user would, through its fields and buttons. The result is read from one
  // of the two holders, and the one for the other entry point stays null.
  Shown s;
  // The optionals are nested to tell two cases apart. An empty outer one means the sheet is still
  // open; a filled outer one with an empty inner one means it closed without a result.
  std::shared_ptr<std::optional<std::optional<NamedUrl>>> single;
  std::shared_ptr<std::optional<std::optional<std::vector<NamedUrl>>>> many;
  // The url argument reaches the single form alone, and existing reaches the batch-capable form
  // alone.
  explicit Form(bool batch, QString url = {}, QSet<QString> existing = {}, testing::Look look = {}, tk::Size size = {1000, 800})
      : s(size, ui::baseScaffold("Providers", tk::SizedBox::expand()), look) {
    // The sheet opens from the home page's context, found by its title, so that page has to be on
    // screen first.
    tk::BuildContext* home = s.t.element(byText("Providers"));
    if (batch) {
      // Trims before comparing because the form passes the name as typed.
      TextCheck label = [](const QString& t) -> std::optional<QString> {
        if (t.trimmed() == "taken") return QString("Name already exists");
        return std::nullopt;
      };
      many = ks::testing::started(showNamedUrlsForm(*home, existing, label, "Import from URL"));
    } else {
      single = ks::testing::started(showNamedUrlForm(*home, "Icon set", "Icons", url));
    }
    s.t.pumpAndSettle();
  }
  // The index counts the text fields now on screen. In single mode 0 is the name and 1 the URL; in
  // batch mode 0 is the batch text.
  void type(size_t field, const QString& text) {
    s.t.enterText(nth(byType<tessel::TextField>(), field), text);
    s.t.pumpAndSettle();
  }
  void submit() {
    s.t.tap(byText("Submit"));
    s.t.pumpAndSettle();
  }
  // The mode button's tooltip names the mode it leads to, so "Batch import" is there to press in
  // single mode and "Single import" in batch mode.
  void toggle(const QString& tooltip) {
    ASSERT_NE(s.button(tooltip), nullptr) << tooltip.toStdString();
    s.t.tapAt(s.button(tooltip)->rect.center());
    s.t.pumpAndSettle();
  }
  // Reads the flag from the row's view, not from its colours. A row that is not on screen gives
  // false as well.
  bool invalid(const QString& row) {
    for (auto* e : s.t.elements(byType<FormRow>()))
      if (static_cast<const FormRow&>(e->view()).title == row) return static_cast<const FormRow&>(e->view()).invalid;
    return false;
  }
};

TEST(NamedUrlForm, ARefusedSubmitMarksTheUrlRowAndTypingRevalidates) {
  Form f(false);
  EXPECT_TRUE(f.s.t.exists(byText("Icon set")));
  EXPECT_FALSE(f.s.t.exists(byText("Batch import")));  // no mode switch here
  f.submit();
  // An empty outer optional: the refused sheet is still open.
  EXPECT_FALSE(f.single->has_value());
  EXPECT_TRUE(f.s.t.exists(byText("URL cannot be empty")));
  EXPECT_TRUE(f.invalid("URL"));
  EXPECT_FALSE(f.invalid("Name"));
  // There is no second submit. After a refusal, each change of text updates the message by itself.
  f.type(1, "icons.example/icons");
  EXPECT_TRUE(f.s.t.exists(byText("URL must be a URL")));
  // This form does not use the provider check, so ftp with a host is accepted.
  f.type(1, "ftp://files.example/icons");
  EXPECT_FALSE(f.s.t.exists(byText("URL must be a URL")));
  f.type(1, " https://a.example/icons.json ");
  EXPECT_FALSE(f.s.t.exists(byText("URL must be a URL")));
  EXPECT_FALSE(f.invalid("URL"));
  f.type(0, "  Icons  ");
  f.submit();
  ASSERT_TRUE(f.single->has_value());
  ASSERT_TRUE(f.single->value().has_value());
  // Both texts arrive trimmed, although they were typed with spaces around them.
  EXPECT_EQ(*f.single->value(), (NamedUrl{"", "Icons", "https://a.example/icons.json"}));
}

TEST(NamedUrlForm, ClosingWithoutSubmittingGivesNothingFromBothEntryPoints) {
  for (bool batch : {false, true}) {
    SCOPED_TRACE(batch ? "urls" : "url");
    // The single form starts with a valid URL, so its empty result comes from closing and not from
    // a refused text.
    Form f(batch, "https://a.example/x");
    f.s.t.tap(byText("Cancel"));
    f.s.t.pumpAndSettle();
    if (batch) {
      ASSERT_TRUE(f.many->has_value());
      EXPECT_FALSE(f.many->value().has_value());
    } else {
      ASSERT_TRUE(f.single->has_value());
      EXPECT_FALSE(f.single->value().has_value());
    }
  }
}

// This entry point starts in single mode too, but with the label check and the stricter provider
// rules in force.
TEST(NamedUrlsForm, TheLabelCheckAndTheProviderUrlCheckRefuseInSingleMode) {
  Form f(true);
  f.type(0, "taken");
  f.type(1, "ftp://files.example/rules.yaml");
  f.submit();
  // The URL is wrong as well, but the name's problem is shown first.
  EXPECT_TRUE(f.s.t.exists(byText("Name already exists")));
  EXPECT_TRUE(f.invalid("Name"));
  f.type(0, "fresh");
  // Fixing the name brings up the URL's problem at once, without another submit.
  EXPECT_TRUE(f.s.t.exists(byText("Only remote providers are supported")));
  EXPECT_TRUE(f.invalid("URL"));
  f.type(1, "http://a.example/rules.yaml");
  f.submit();
  ASSERT_TRUE(f.many->has_value() && f.many->value().has_value());
  EXPECT_EQ(*f.many->value(), (std::vector<NamedUrl>{{"", "fresh", "http://a.example/rules.yaml"}}));
}

TEST(NamedUrlsForm, BatchModeTakesTheUrlPreviewsAndSubmitsAcceptedUrls) {
  Form f(true, {}, {"https://old.example/r.yaml"});
  // The spaces matter twice: the preview must still count one URL, and the single field must later
  // give back exactly this text.
  f.type(1, "  https://a.example/r.yaml ");
  f.toggle("Batch import");
  // The URL moved into the empty batch text, previewed at once.
  EXPECT_TRUE(f.s.t.exists(byText("Batch import")));
  EXPECT_NE(f.s.button("Single import"), nullptr);
  EXPECT_TRUE(f.s.t.exists(byText("1 to add, 0 skipped as existing")));
  // Line breaks and spaces both separate URLs. Of the three, the repeated one counts once and the
  // old one exists already, which makes 1 to add and 1 skipped.
  f.type(0, "https://a.example/r.yaml\nhttps://a.example/r.yaml https://old.example/r.yaml");
  EXPECT_TRUE(f.s.t.exists(byText("1 to add, 1 skipped as existing")));
  // Back and forth: the single fields kept their texts, the batch text stays too.
  f.toggle("Single import");
  // Switching copied the URL without clearing or trimming the single field.
  EXPECT_EQ(static_cast<const tessel::TextField&>(f.s.t.element(nth(byType<tessel::TextField>(), 1))->view()).controller->text(),
            "  https://a.example/r.yaml ");
  f.toggle("Batch import");
  f.submit();
  ASSERT_TRUE(f.many->has_value() && f.many->value().has_value());
  // Just the new URL is returned: the duplicate and the existing one are gone, and a batch entry
  // has no name.
  EXPECT_EQ(*f.many->value(), (std::vector<NamedUrl>{{"", "", "https://a.example/r.yaml"}}));
}

TEST(NamedUrlsForm, BatchProblemsAreListedThreeAtMostAndOnlyExistingUrlsAreNothingToAdd) {
  struct Case {
    const char* name;
    QString text;
    QString error;
  } cases[] = {
      {"a long first line", "https://a.example/" + QString(2100, 'x') + "\nhttps://b.example", "Line 1: URL must be at most 2048 characters"},
      {"five bad lines", "a\nb\n\nc\nd\ne",
       "Line 1: Only remote providers are supported\nLine 2: Only remote providers are supported\nLine 4: Only remote providers are supported"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Form f(true);
    f.toggle("Batch import");
    f.type(0, c.text);
    EXPECT_TRUE(f.s.t.exists(byText(c.error))) << f.s.t.dumpElementTree().size();
    f.submit();
    // A batch with problems is not submitted, even when another line, such as the second one of
    // the first case, holds a good URL.
    EXPECT_FALSE(f.many->has_value());
  }
  // Only URLs that exist: no problems, nothing to add; a submit tells the URL is empty and stays.
  Form f(true, {}, {"https://old.example/r.yaml"});
  f.toggle("Batch import");
  f.type(0, "https://old.example/r.yaml");
  // An existing URL is skipped, not wrong, so no message shows until a submit finds nothing to
  // add.
  EXPECT_FALSE(f.s.t.exists(byText("URL cannot be empty")));
  f.submit();
  EXPECT_TRUE(f.s.t.exists(byText("URL cannot be empty")));
  EXPECT_FALSE(f.many->has_value());
  // Leaving batch mode clears the refused state.
  f.toggle("Single import");
  EXPECT_FALSE(f.s.t.exists(byText("URL cannot be empty")));
}

TEST(NamedUrlForm, BothFieldsOfferSuggestionsAndTheRowsAreLabelled) {
  Form f(false);
  auto fields = f.s.t.elements(byType<FormRowTextField>());
  // The fields come in row order, the name first and the URL second.
  ASSERT_EQ(fields.size(), 2u);
  const auto& name = static_cast<const FormRowTextField&>(fields[0]->view());
  const auto& url = static_cast<const FormRowTextField&>(fields[1]->view());
  EXPECT_TRUE(name.enableSuggestions);
  EXPECT_TRUE(url.enableSuggestions);
  EXPECT_FALSE(url.autocorrect);
  EXPECT_EQ(url.keyboardType, tk::TextInputType::url);
  // The label is searched and not compared whole, since a semantics node may carry more text than
  // the row's title.
  for (const QString& label : {QString("Name"), QString("URL")})
    EXPECT_FALSE(f.s.nodes([&](const tk::SemanticsNode& n) { return n.config.label.contains(label); }).empty()) << label.toStdString();
}

// The refused single form and the batch preview, both themes, glass off and on.
TEST(NamedUrlForm, Pictures) {
  for (const testing::Look& look : testing::allLooks()) {
    {
      const QString name = "named_url_form_invalid_" + look.suffix();
      SCOPED_TRACE(name.toStdString());
      // The address has no scheme, so the submit below is refused and the URL row turns invalid.
      Form f(false, "files.example/icons", {}, look, {900, 640});
      f.submit();
      const QImage img = f.s.t.renderToImage();
      ks::testing::saveToGallery(img, name);
      const auto& scheme = f.s.scheme();
      const tk::Rect msg = f.s.t.globalRect(byText("URL must be a URL"));
      EXPECT_GT(tk::test::fractionMatching(img, msg, scheme.onErrorContainer, 0.25), 0.03);
      const tk::Rect url = f.s.t.globalRect(byText("URL"));
      // Samples the row's fill 10 to the left of the title at mid-height, where no glyph is drawn.
      // The same spot in the Name row must differ, which shows that the error colour stays in one
      // row.
      EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(img, {url.left - 10, url.center().dy}), scheme.errorContainer, 0.05));
      const tk::Rect nameRow = f.s.t.globalRect(byText("Name"));
      EXPECT_FALSE(tk::test::colorsClose(tk::test::pixelAt(img, {nameRow.left - 10, nameRow.center().dy}), scheme.errorContainer, 0.05));
      // The typed URL reads at the row's end in on-surface, clear of the title.
      const tk::Rect value = f.s.t.globalRect(nth(byType<tessel::TextField>(), 1));
      // The value starts at least 16 after the title's right edge, with half a unit allowed for
      // rounding.
      EXPECT_GE(value.left, url.right + 16 - 0.5);
      EXPECT_GT(tk::test::fractionMatching(img, value, scheme.onSurface, 0.25), 0.02);
    }
    {
      const QString name = "named_url_form_batch_" + look.suffix();
      SCOPED_TRACE(name.toStdString());
      Form f(true, {}, {"https://old.example/r.yaml"}, look, {900, 640});
      f.toggle("Batch import");
      // One new and one existing URL, so the footer shows a count on both sides.
      f.type(0, "https://a.example/r.yaml\nhttps://old.example/r.yaml");
      const QImage img = f.s.t.renderToImage();
      ks::testing::saveToGallery(img, name);
      const tk::Rect footer = f.s.t.globalRect(byText("1 to add, 1 skipped as existing"));
      const tk::Rect field = f.s.t.globalRect(byType<tessel::TextField>());
      EXPECT_GT(footer.top, field.bottom);
      // Looks at the field's top left corner, where the text begins. Over the whole field the
      // empty space would thin out the share of text pixels.
      EXPECT_GT(tk::test::fractionMatching(img, {field.left, field.top, field.left + 200, field.top + 40}, f.s.scheme().onSurface, 0.25), 0.02);
      // The banner may be missing or present with no height. Its existence is tested first so that
      // the render box is asked for only when there is one.
      EXPECT_FALSE(f.s.t.exists(byType<widgets::ErrorBanner>()) &&
                   f.s.t.renderBox(byType<widgets::ErrorBanner>())->size.height > 0);
    }
  }
}

}  // namespace
}  // namespace ks::features
