#pragma once
// The picture of an empty, no-result or error view: the glyph over a pale shape with a few
// accents, entering once over 900 ms unless motion is reduced or the page is arriving.
#include "platform/toolkit/widgets/element.h"
#include "tessel_ui/surfaces/icons/glyph.h"

namespace tessel {

// What an empty view shows.
class Illustration {
 public:
  virtual ~Illustration() = default;
  virtual GlyphPtr glyph() const = 0;
  virtual bool isError() const { return false; }
};
using IllustrationPtr = std::shared_ptr<const Illustration>;

// One glyph as an illustration.
class GlyphIllustration : public Illustration {
 public:
  GlyphIllustration(GlyphPtr g, bool error = false) : glyph_(std::move(g)), error_(error) {}
  GlyphPtr glyph() const override { return glyph_; }
  bool isError() const override { return error_; }

 private:
  GlyphPtr glyph_;
  bool error_;
};

// The illustration element. Its state picks a shape, an accent layout and an entrance once.
class EmptyIllustration : public tk::StatefulView {
 public:
  EmptyIllustration(IllustrationPtr illustration, double dimension, bool entrance = true)
      : illustration(std::move(illustration)), dimension(dimension), entrance(entrance) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  // 160 on views at least 560 high, else 120.
  static double dimensionOf(tk::BuildContext& ctx);
  IllustrationPtr illustration;
  double dimension;
  // Whether the first build plays the entrance; false shows the final picture at once.
  bool entrance;
};

}  // namespace tessel
