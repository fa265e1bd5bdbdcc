/*
 * These tests check how image properties become the short texts of an information bar. Many build
 * a property dictionary with withExif, pass it to the bar through showFile and read the text
 * fields; others call the DictionaryExif functions directly, where a missing or unusable value can
 * be told apart from an empty text. The fixture fixes the bundle and the locale first, because
 * wording, decimal signs and dates depend on them. Cropping, zoom and width are set on the bar
 * separately and must agree with what showFile supplied.
 */
#include "editor/DictionaryExif.h"
#include "editor/TKImageInfoView.h"

#include "platform/appkit/TextField.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/ImagePropertyKeys.h"

#include <QFile>
#include <QLineEdit> // TextField.h needs the editor class complete
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// std::string has no implicit conversion from a string_view, so the key constants are converted
// here for use in brace lists.
std::string key(std::string_view k)
{
    return std::string(k);
}

// Starts from a 4000x3000 image of 8 bits. The EXIF dictionary is stored even when empty, but the
// TIFF one is left out when empty, so its key is then absent.
Dictionary withExif(Dictionary exif, Dictionary tiff = {})
{
    Dictionary properties{{key(kImagePropertyPixelWidth), 4000}, {key(kImagePropertyPixelHeight), 3000},
                          {key(kImagePropertyDepth), 8}};
    properties.set(kImagePropertyExifDictionary, std::move(exif));
    if (!tiff.isEmpty())
        properties.set(kImagePropertyTIFFDictionary, std::move(tiff));
    return properties;
}

struct InfoBarTest : ::testing::Test
{
    InfoBarTest()
    {
        Bundle::setMainBundleForTesting(QStringLiteral(KELVANE_BUNDLE_DIR), {"en"});
        // Fixed so that decimal signs and month names do not depend on the machine running the
        // tests.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        superview.addSubview(bar);
    }
    ~InfoBarTest() override { Bundle::setMainBundleForTesting(QString()); }

    // What the main window controller gives when a file has been opened or saved.
    void showFile(const std::optional<Dictionary>& metadata, std::int64_t bytes = 2'500'000,
                  const QString& path = QStringLiteral("/nowhere/photo.jpg"))
    {
        bar->setImageName(QStringLiteral("photo.jpg"));
        bar->setImageURL(path);
        bar->setImageSize(bytes);
        // Done before the metadata is set, so a later check that the bar is visible also shows
        // that absent metadata does not hide it.
        bar->setHidden(false);
        // Last, so that name, path and byte count are in place when the metadata arrives.
        bar->setMetadata(metadata);
    }
    std::string text(TextField* field) const { return field->stringValue(); }

    // The 800 matters: it is the right edge that StaysInsideItsSuperview measures against.
    View superview{Rect(0, 0, 800, 30)};
    TKImageInfoView* bar = new TKImageInfoView(Rect(0, 0, 600, TKImageInfoView::kHeight));
};

TEST_F(InfoBarTest, PhotoInformationJoinsThePartsPresent)
{
    const Value iso = Value::Array{200};
    const struct
    {
        Dictionary exif;
        const char* expected;
    } cases[] = {
        {{{"ISOSpeedRatings", iso}, {"FocalLength", 35.0}, {"ExposureTime", 0.008}}, "ISO 200, 35mm, 1/125 sec"},
        {{{"ISOSpeedRatings", iso}, {"ExposureTime", 0.008}}, "ISO 200, 1/125 sec"},
        {{{"FocalLength", 35.0}, {"ExposureTime", 0.008}}, "35mm, 1/125 sec"},
        {{{"ExposureTime", 0.008}}, "1/125 sec"},
        {{{"ISOSpeedRatings", Value::Array{}}, {"FocalLength", 50.0000001}}, "50mm"},
        {{{"ExposureTime", 0}}, ""},
    };
    // An empty ISO array and an exposure of 0 count as absent, and no stray comma is left for
    // them. 0.008 becomes 1/125, and 50.0000001 loses its rounding noise.
    for (const auto& c : cases) {
        showFile(withExif(c.exif));
        EXPECT_EQ(text(bar->photoInfoTextField()), c.expected);
        // The separator belongs to the text: it shows exactly when there is something to separate.
        EXPECT_EQ(bar->photoInfoSeparator()->isHidden(), std::string(c.expected).empty()) << c.expected;
    }
}

TEST_F(InfoBarTest, ExposureAndFocalLengthReadAsACameraShowsThem)
{
    // A time under a second is a fraction when its reciprocal is near a whole number: 0.0166 gives
    // 60.24 and reads 1/60, while 0.4 gives 2.5 and 0.3 gives 3.33, so both stay decimal. Zero and
    // negative times give no string.
    const struct
    {
        double exposure;
        std::optional<QString> expected;
    } exposures[] = {{2.0, "2 sec"},       {1.0, "1 sec"},      {0.004, "1/250 sec"}, {1.0 / 3, "1/3 sec"},
                     {0.0166, "1/60 sec"}, {0.5, "1/2 sec"},    {0.4, "0.4 sec"},     {0.8, "0.8 sec"},
                     {0.3, "0.3 sec"},     {1.3, "1.3 sec"},    {2.5, "2.5 sec"},     {30.0, "30 sec"},
                     {0.0, std::nullopt},  {-0.5, std::nullopt}};
    for (const auto& c : exposures)
        EXPECT_EQ(DictionaryExif::exposureTimeString(withExif({{"ExposureTime", c.exposure}})), c.expected)
            << c.exposure;
    // The decimal sign is the user's, as in the file size beside it.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // 4.150000095 is what 4.15 becomes when stored in single precision and widened, so the noise
    // must go before the comma is put in.
    EXPECT_EQ(TKImageInfoView::photoInfoString(withExif({{"FocalLength", 4.150000095}, {"ExposureTime", 0.4}})),
              QStringLiteral("4,15mm, 0,4 sec"));
    // The expected values below are written with a point, so English is put back before them.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    const struct
    {
        // A Value, so that the table can mix the integer 35 with doubles. Only zeros after the
        // point are dropped: 1000.0 stays "1000".
        Value focal;
        const char* expected;
    } focals[] = {{35.000001, "35"}, {4.150000095, "4.15"}, {100.00001, "100"}, {50.0000001, "50"},
                  {35, "35"}, {24.5, "24.5"}, {1000.0, "1000"}};
    for (const auto& c : focals)
        EXPECT_EQ(DictionaryExif::focalLengthTrimmed(withExif({{"FocalLength", c.focal}})), QString(c.expected))
            << c.expected;
    EXPECT_EQ(DictionaryExif::focalLengthTrimmed(withExif({})), std::nullopt);
}

TEST_F(InfoBarTest, DimensionsAreUprightWithFileSizeAndDepth)
{
    Dictionary sideways = withExif({});
    // Orientation 6 means a quarter turn, so the stored 4000x3000 is shown as 3000x4000.
    sideways.set(kImagePropertyOrientation, 6);
    showFile(sideways, 2'500'000);
    EXPECT_EQ(text(bar->dimensionsTextField()), "2.5 MB, 3000x4000, 8-Bit");

    Dictionary noDepth = withExif({});
    // Without a depth the text still has its third part, as 0-Bit. 999 is just below the step from
    // bytes to kB.
    noDepth.remove(kImagePropertyDepth);
    showFile(noDepth, 999);
    EXPECT_EQ(text(bar->dimensionsTextField()), "999 bytes, 4000x3000, 0-Bit");
    EXPECT_EQ(text(bar->sizeTextField()), "999 bytes,");
}

TEST_F(InfoBarTest, WithoutMetadataOnlyTheFileSizeIsShown)
{
    // Sizes use steps of 1000, so 1500 bytes read 1.5 kB. The comma stays even though no
    // dimensions follow it.
    showFile(std::nullopt, 1500);
    EXPECT_FALSE(bar->isHidden());
    EXPECT_EQ(text(bar->dateTextField()), "");
    EXPECT_EQ(text(bar->dimensionsTextField()), "");
    EXPECT_EQ(text(bar->photoInfoTextField()), "");
    EXPECT_EQ(text(bar->sizeTextField()), "1.5 kB,");
}

TEST_F(InfoBarTest, CroppedThenSavedShowsTheSavedSize)
{
    // Open: the properties first, then the image.
    showFile(withExif({}));
    bar->setSizeOfImage({4000, 3000});
    // Crop.
    bar->setSizeOfImage({1200, 800});
    EXPECT_EQ(text(bar->dimensionsTextField()), "2.5 MB, 1200x800, 8-Bit");
    // Save: the saved image becomes current, then the file's details with the opened properties.
    bar->setSizeOfImage({1200, 800});
    // These properties still say 4000x3000, so the cropped size has to win over them.
    showFile(withExif({}), 400'000);
    EXPECT_EQ(text(bar->dimensionsTextField()), "400.0 kB, 1200x800, 8-Bit");

    // Another file takes its own size from its properties.
    Dictionary other = withExif({});
    other.set(kImagePropertyPixelWidth, 640);
    other.set(kImagePropertyPixelHeight, 480);
    // Name and path are the same as before; the changed pixel size and byte count come with the
    // other file, and the crop must no longer apply.
    showFile(other);
    EXPECT_EQ(text(bar->dimensionsTextField()), "2.5 MB, 640x480, 8-Bit");
}

TEST_F(InfoBarTest, DateFromDigitisedThenTiffThenTheFile)
{
    // Both dates are present, so this shows which one wins.
    const Dictionary digitised = withExif({{"DateTimeDigitized", "2014:01:05 15:04:05"}},
                                          {{"DateTime", "2010:02:03 04:05:06"}});
    EXPECT_EQ(DictionaryExif::creationDate(digitised), QDateTime(QDate(2014, 1, 5), QTime(15, 4, 5)));
    const Dictionary tiffOnly = withExif({}, {{"DateTime", "2010:02:03 04:05:06"}});
    EXPECT_EQ(DictionaryExif::creationDate(tiffOnly), QDateTime(QDate(2010, 2, 3), QTime(4, 5, 6)));
    // A digitised date that does not read is not replaced by the TIFF date.
    const Dictionary damaged = withExif({{"DateTimeDigitized", "yesterday"}}, {{"DateTime", "2010:02:03 04:05:06"}});
    EXPECT_EQ(DictionaryExif::creationDate(damaged), std::nullopt);

    showFile(digitised);
    EXPECT_EQ(text(bar->dateTextField()), "Jan 5, 2014, 3:04:05 PM");

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("photo.png"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.close();
    // These properties hold no date, so the file's own is used. Only the year is compared, since
    // the exact time of writing is not known here.
    showFile(withExif({}), 1, path);
    EXPECT_NE(text(bar->dateTextField()).find(std::to_string(QDate::currentDate().year())), std::string::npos)
        << text(bar->dateTextField());
    // This file was never created, so there is no date left to fall back on and the field is
    // empty.
    showFile(withExif({}), 1, folder.filePath(QStringLiteral("gone.png")));
    EXPECT_EQ(text(bar->dateTextField()), "");
}

TEST_F(InfoBarTest, ZoomShowsOnceANameAndAValueAreThere)
{
    // A zoom value alone shows nothing; it is kept and appears once the file gives a name.
    bar->setScalePercent(50);
    EXPECT_EQ(text(bar->nameTextField()), "");
    showFile(withExif({}));
    EXPECT_EQ(text(bar->nameTextField()), "Zoom: 50%");
    bar->setScalePercent(125);
    EXPECT_EQ(text(bar->nameTextField()), "Zoom: 125%");
    // The zoom is still 125 here, so the empty field comes from the missing name alone.
    bar->setImageName(QString());
    bar->setMetadata(withExif({}));
    EXPECT_EQ(text(bar->nameTextField()), "");
}

TEST_F(InfoBarTest, StaysInsideItsSuperview)
{
    // 300 + 700 would reach 1000 in a superview of 800, so the width is cut to 500. The next frame
    // fits and keeps its 400.
    bar->setFrame(Rect(300, 0, 700, TKImageInfoView::kHeight));
    EXPECT_EQ(bar->frame().size.width, 500);
    bar->setFrame(Rect(0, 0, 400, TKImageInfoView::kHeight));
    EXPECT_EQ(bar->frame().size.width, 400);
}

TEST_F(InfoBarTest, InANarrowWindowCutFieldsShowTheirTextAsATip)
{
    showFile(withExif({{"ISOSpeedRatings", Value::Array{200}}, {"DateTimeDigitized", "2014:01:05 15:04:05"}}));
    bar->setScalePercent(50);
    // At 600 all four fields fit; at 150 all but the name field are cut.
    for (const double width : {600.0, 150.0}) {
        bar->setFrame(Rect(0, 0, width, TKImageInfoView::kHeight));
        for (TextField* field :
             {bar->nameTextField(), bar->dateTextField(), bar->dimensionsTextField(), bar->photoInfoTextField()}) {
            SCOPED_TRACE(field->stringValue());
            EXPECT_LE(field->frame().maxX(), width);
            const bool cut = field->frame().size.width < field->attributedStringValue().size().width;
            EXPECT_EQ(field->toolTip().toStdString(), cut ? field->stringValue() : std::string());
            // Fixes which fields are cut. Without it the tip check above would also pass if no
            // field were ever cut.
            EXPECT_EQ(cut, width < 600 && field != bar->nameTextField());
        }
    }
}

TEST_F(InfoBarTest, CameraValuesAreLookedUpAndFileTextStaysOneLine)
{
    // Unlisted codes differ by field: metering mode 9 reads "Other", but exposure mode 5 gives no
    // string.
    const Dictionary properties = withExif({{"MeteringMode", 9}, {"Flash", 16}, {"ExposureMode", 5},
                                            {"ExposureProgram", 3}, {"ISOSpeedRatings", Value::Array{"<b>100\n"}}},
                                           {{"Make", "Maker\nInc."}, {"Model", QString(5000, QLatin1Char('x'))}});
    EXPECT_EQ(DictionaryExif::meteringModeString(properties), QStringLiteral("Other"));
    // 16: flash off, did not fire; 25: automatic, fired.
    EXPECT_EQ(DictionaryExif::flashFiredString(properties), QStringLiteral("No"));
    // The lowest bit tells whether the flash fired: 16 is 10000 in binary, 25 is 11001.
    EXPECT_EQ(DictionaryExif::flashFiredString(withExif({{"Flash", 25}})), QStringLiteral("Yes"));
    EXPECT_EQ(DictionaryExif::exposureModeString(properties), std::nullopt);
    EXPECT_EQ(DictionaryExif::exposureProgramString(properties), QStringLiteral("Aperture priority"));
    // The properties hold no resolution, so 72.0 is the default.
    EXPECT_EQ(DictionaryExif::dpiWidthString(properties), QStringLiteral("72.0"));
    EXPECT_EQ(DictionaryExif::cameraMaker(properties), QStringLiteral("Maker Inc."));
    // The 5000 characters are shortened, so a damaged file cannot fill the window with its model
    // name.
    EXPECT_LE(DictionaryExif::cameraModel(properties)->size(), 257);
    EXPECT_EQ(DictionaryExif::meteringModeString(withExif({})), std::nullopt);

    showFile(properties);
    // Markup stays plain text, and the newline has become the space at the end.
    EXPECT_EQ(text(bar->photoInfoTextField()), "ISO <b>100 ");
}

} // namespace
