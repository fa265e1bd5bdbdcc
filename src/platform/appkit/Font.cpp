/*
 * Makes fonts from PostScript-style names and replaces families that are not installed. A name is
 * split into family and style suffix, the family goes through substituteFamily, and makeQFont
 * builds the Qt font. The first substitution lookup registers the bundle's fonts, so they are
 * known before any answer is cached. Metrics are read from the Qt font on each call.
 */
#include "platform/appkit/Font.h"

#include "platform/foundation/Bundle.h"

#include <QDir>
#include <QFontDatabase>
#include <QFontMetricsF>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

namespace {

struct Substitution
{
    const char* requested;
    std::vector<const char*> installed;
};

// Candidates are tried from left to right, so the preferred family stands first.
const std::vector<Substitution>& substitutions()
{
    static const std::vector<Substitution> table = {
        {"Myriad Pro", {"Open Sans", "Carlito"}},
        {"MyriadPro", {"Open Sans", "Carlito"}},
        {"Helvetica", {"Liberation Sans"}},
        {"Helvetica Neue", {"Liberation Sans"}},
        {"HelveticaNeue", {"Liberation Sans"}},
        {"Lucida Grande", {"Liberation Sans"}},
        {"LucidaGrande", {"Liberation Sans"}},
        {"System", {"Liberation Sans"}},
    };
    return table;
}

constexpr const char* kSystemFamily = "System";

bool hasFamily(const QString& family)
{
    return QFontDatabase::families().contains(family, Qt::CaseInsensitive);
}

// The bundle's own fonts and the substitutions, once, before the first font is made.
void registerOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const QString root = Bundle::mainBundle().resourcePath();
        // With no resource path the folder is empty, and registerFonts then installs just the
        // substitutions. It must not call substituteFamily, which would enter this call_once
        // again.
        Font::registerFonts(root.isEmpty() ? std::string() : (root + "/fonts").toStdString());
    });
}

struct Style
{
    QFont::Weight weight = QFont::Normal;
    bool italic = false;
};

Style styleFromSuffix(std::string suffix)
{
    // The unsigned char parameter matters: tolower is undefined for negative values other than
    // EOF.
    std::transform(suffix.begin(), suffix.end(), suffix.begin(), [](unsigned char c) { return std::tolower(c); });
    Style style;
    style.italic = suffix.find("it") != std::string::npos || suffix.find("oblique") != std::string::npos;
    // Tested before "bold", which "semibold" also contains. "SemiboldIt" gives DemiBold and
    // italic.
    if (suffix.find("semibold") != std::string::npos || suffix.find("demi") != std::string::npos)
        style.weight = QFont::DemiBold;
    else if (suffix.find("bold") != std::string::npos || suffix.find("black") != std::string::npos)
        style.weight = QFont::Bold;
    else if (suffix.find("light") != std::string::npos)
        style.weight = QFont::Light;
    else if (suffix.find("medium") != std::string::npos)
        style.weight = QFont::Medium;
    return style;
}

QFont makeQFont(const std::string& family, Style style, double pixelSize)
{
    QFont font(QString::fromStdString(family));
    // Qt takes whole pixel sizes above 0, so 12.4 becomes 12 and 0.3 becomes 1.
    font.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    font.setWeight(style.weight);
    font.setItalic(style.italic);
    font.setKerning(true);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

} // namespace

// Compares equal to systemFontOfSize(12), as both have the name "System" and the same size.
Font::Font()
    : name_(kSystemFamily), pixelSize_(12.0), font_(makeQFont(substituteFamily("Lucida Grande"), {}, 12.0))
{
}

std::string Font::substituteFamily(std::string_view family)
{
    // Has to come before the cache is filled: answers are kept for the life of the process, so a
    // family looked up too early would stay substituted.
    registerOnce();
    static std::mutex mutex;
    static std::map<std::string, std::string, std::less<>> cache;
    std::lock_guard lock(mutex);
    if (auto it = cache.find(family); it != cache.end())
        return it->second;
    std::string resolved(family);
    for (const Substitution& s : substitutions()) {
        if (QString::fromUtf8(family.data(), qsizetype(family.size())).compare(s.requested, Qt::CaseInsensitive) != 0)
            continue;
        // An installed family stands for itself. If no candidate is installed either, the
        // requested name is kept and Qt's own matching decides.
        if (hasFamily(QString::fromUtf8(family.data(), qsizetype(family.size()))))
            break;
        for (const char* candidate : s.installed) {
            if (hasFamily(candidate)) {
                resolved = candidate;
                break;
            }
        }
        break;
    }
    cache.emplace(std::string(family), resolved);
    return resolved;
}

void Font::registerFonts(const std::string& folder)
{
    if (!folder.empty()) {
        const QDir dir(QString::fromStdString(folder));
        for (const QString& file : dir.entryList({"*.ttf", "*.otf"}, QDir::Files))
            QFontDatabase::addApplicationFont(dir.filePath(file));
    }
    for (const Substitution& s : substitutions()) {
        QStringList list;
        for (const char* candidate : s.installed)
            list << candidate;
        QFont::insertSubstitutions(s.requested, list);
    }
}

// "MyriadPro-Bold" splits at the first dash, "MyriadPro" matches "Myriad Pro" without its space,
// and that family is then substituted if missing. Without a dash the style is normal and upright.
// The font keeps the full requested name, which equality compares.
Font Font::fontWithNameSize(std::string_view name, double pixelSize)
{
    std::string family(name);
    std::string suffix;
    if (const auto dash = family.find('-'); dash != std::string::npos) {
        suffix = family.substr(dash + 1);
        family.resize(dash);
    }
    // "MyriadPro" and the like: the family without spaces.
    for (const Substitution& s : substitutions()) {
        std::string compact = s.requested;
        compact.erase(std::remove(compact.begin(), compact.end(), ' '), compact.end());
        if (family == compact) {
            family = s.requested;
            break;
        }
    }
    return Font(std::string(name), pixelSize, makeQFont(substituteFamily(family), styleFromSuffix(suffix), pixelSize));
}

Font Font::systemFontOfSize(double pixelSize)
{
    Font font = fontWithNameSize("Lucida Grande", pixelSize);
    font.name_ = kSystemFamily;
    return font;
}

Font Font::boldSystemFontOfSize(double pixelSize)
{
    Font font = fontWithNameSize("LucidaGrande-Bold", pixelSize);
    font.name_ = std::string(kSystemFamily) + "-Bold";
    return font;
}

std::string Font::familyName() const
{
    return font_.family().toStdString();
}

bool Font::isBold() const
{
    // Semibold counts as bold too.
    return font_.weight() >= QFont::DemiBold;
}

bool Font::isItalic() const
{
    return font_.italic();
}

// Keeps the exact size while the Qt font gets the rounded one, so 12.4 and 12 draw alike but
// compare unequal.
Font Font::withSize(double pixelSize) const
{
    Font font = *this;
    font.pixelSize_ = pixelSize;
    font.font_.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    return font;
}

double Font::ascender() const
{
    return QFontMetricsF(font_).ascent();
}

double Font::descender() const
{
    return -QFontMetricsF(font_).descent();
}

double Font::leading() const
{
    return QFontMetricsF(font_).leading();
}

double Font::defaultLineHeight() const
{
    const QFontMetricsF metrics(font_);
    // Some fonts report negative leading; the max keeps it from pulling lines together. Ascent 11,
    // descent 3 and leading -1 give 14.
    return metrics.ascent() + metrics.descent() + std::max(0.0, metrics.leading());
}

double Font::capHeight() const
{
    return QFontMetricsF(font_).capHeight();
}

double Font::xHeight() const
{
    return QFontMetricsF(font_).xHeight();
}
