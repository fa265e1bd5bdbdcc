#pragma once

#include "platform/appkit/Button.h"

// A plain push button laid out like a nib button that only needs the kit's shadowed titles:
// grey for the title and orange for the alternate title, each a localisation key. Made in code
// it initialises at once; configured like a nib object, awakeFromNib() initialises it again
// with the titles set meanwhile.
class NGButtonCell : public Button
{
public:
    explicit NGButtonCell(const Rect& frame = Rect());

    void awakeFromNib();
    // Rebuilds the titles; an empty alternate title becomes the title.
    void initialize();

    void setTitle(const std::string& key) override;
    void setAlternateTitle(const std::string& key) override;

    double baselineOffset() const { return baselineOffset_; }
    void setBaselineOffset(double offset) { baselineOffset_ = offset; }
    double horizontalOffset() const { return horizontalOffset_; }
    void setHorizontalOffset(double offset) { horizontalOffset_ = offset; }

    // The kit's title attributes: tight lines at most 13 high, a half-black shadow at `shadowOffset`,
    // the baseline offset in single precision.
    static TextAttributes titleAttributes(TextAlignment alignment, double firstLineHeadIndent, Size shadowOffset,
                                          const Color& color, const Font& font, double baselineOffset);

private:
    AttributedString makeTitle(const std::string& key, const Color& color) const;

    double baselineOffset_ = 0.0;
    double horizontalOffset_ = 0.0;
};
