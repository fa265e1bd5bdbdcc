#pragma once

#include <QFont>

#include <string>
#include <string_view>
#include <vector>

// A font at a size in pixels (13 means 13 px at scale 1). Families the system names but this
// platform lacks are substituted: "Myriad Pro" by Open Sans (Carlito when that is missing),
// "Helvetica" and the system font by Liberation Sans. PostScript-style names
// ("MyriadPro-Bold", "Helvetica-Oblique") give family, weight and slant.
class Font
{
public:
    Font();
    static Font fontWithNameSize(std::string_view name, double pixelSize);
    static Font systemFontOfSize(double pixelSize);
    static Font boldSystemFontOfSize(double pixelSize);

    // The installed family that stands for a requested one (itself when installed).
    static std::string substituteFamily(std::string_view family);
    // Adds the fonts of `folder` (when given and present) and installs the substitutions in
    // Qt's font matching too. Runs by itself for the bundle's "fonts" folder before the first
    // font is made; harmless to repeat.
    static void registerFonts(const std::string& folder = {});

    const std::string& fontName() const { return name_; }
    std::string familyName() const;
    double pointSize() const { return pixelSize_; }
    bool isBold() const;
    bool isItalic() const;
    Font withSize(double pixelSize) const;

    double ascender() const;
    double descender() const; // negative, as the system reports it
    double leading() const;
    double defaultLineHeight() const;
    double capHeight() const;
    double xHeight() const;

    const QFont& qFont() const { return font_; }

    friend bool operator==(const Font& a, const Font& b) { return a.name_ == b.name_ && a.pixelSize_ == b.pixelSize_; }

private:
    Font(std::string name, double pixelSize, QFont font)
        : name_(std::move(name)), pixelSize_(pixelSize), font_(std::move(font))
    {
    }

    std::string name_;
    double pixelSize_ = 12.0;
    QFont font_;
};
