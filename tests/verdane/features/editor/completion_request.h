#pragma once
// A controller holding a document and the completion request it would make at a caret, for the
// completion sources' tests: "|" in a text marks the caret.
#include "scrivane/text_offsets.h"
#include "tests/scrivane/editor_fixture.h"
#include <QStringList>

namespace ks::features::test {

class CompletionTest : public scrivane::test::ControllerTest {
 protected:
  // Loads `text` without its "|" and returns the request at the marker.
  scrivane::ScrivaneCompletionRequest requestIn(QString text, QSet<QString> words = {}) {
    const int at = int(text.indexOf(u'|'));
    text.remove(at, 1);
    setText(text);
    return requestAt(at, std::move(words));
  }

  // The request at a caret offset of the loaded document, as the controller makes it.
  scrivane::ScrivaneCompletionRequest requestAt(int caret, QSet<QString> words = {}) {
    scrivane::ScrivaneCompletionRequest r;
    r.lines = std::make_shared<const scrivane::DocumentLines>(*c);
    r.version = c->version();
    r.editedLinesSince = [ctl = c.get(), v = r.version](int since) { return ctl->linesEditedBetween(since, v); };
    r.line = c->getLineAtOffset(caret);
    r.lineText = c->getLineText(r.line);
    r.column = scrivane::TextOffsets(r.lineText).toUtf16Offset(caret - c->getLineStartOffset(r.line));
    r.words = std::move(words);
    return r;
  }
};

inline QStringList labelsOf(const std::optional<scrivane::ScrivaneCompletion>& c) {
  QStringList out;
  if (c)
    for (const auto& s : c->suggestions) out << s.label;
  return out;
}

}  // namespace ks::features::test
