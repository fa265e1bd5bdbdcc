/*
 * Checks how TKExportOptionsView turns an opened type, optional metadata and a bit depth into the
 * type and property dictionary an image is saved with. make() builds a view, choose() and
 * chooseType() work its pop-ups as a user would, and the tests then read type(), imageProperties()
 * and the selected tab. Some tests go further and write a small bitmap with those settings, then
 * read it back. The rest cover the save panel's file extensions and the layout of the rows.
 */
#include "sharing/TKExportOptionsView.h"

#include "kit/TKAttributedTextField.h"
#include "kit/TKSlider.h"
#include "platform/appkit/PanelService.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/ImageDestination.h"
#include "platform/graphics/ImagePropertyKeys.h"
#include "platform/graphics/ImageSource.h"
#include "sharing/TKPopUpButton.h"
#include "sharing/TKTabView.h"

#include <QComboBox>
#include <QFileDialog>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

struct ExportOptionsFixture : ::testing::Test
{
    // Runs before each test body, so the bundle directory is set by the time a view is made.
    ExportOptionsFixture() { Bundle::setMainBundleForTesting(QStringLiteral(KELVANE_BUNDLE_DIR)); }

    // The defaults describe a photo of 8 bits without metadata. The caller owns the view.
    static std::unique_ptr<TKExportOptionsView> make(std::string_view type, std::optional<Dictionary> metadata = {},
                                                     int depth = 8)
    {
        return TKExportOptionsView::exportOptionsViewWithMetadata(std::move(metadata), type, depth);
    }

    // Chooses an item as the user does, so the pop-up sends its action.
    static void choose(TKPopUpButton* popUp, int index)
    {
        // In Qt, setCurrentIndex() does not emit activated(), which is kept for choices made by
        // the user. The signal is therefore sent by hand, after the index is set, so that a
        // handler finds the new item already selected.
        popUp->comboBox()->setCurrentIndex(index);
        emit popUp->comboBox()->activated(index);
    }

    static void chooseType(TKExportOptionsView& view, std::string_view type)
    {
        // The pop-up lists its items in the order of saveTypes(), so a position in that list is
        // also the item's index.
        const std::vector<std::string> types = TKExportOptionsView::saveTypes();
        const auto found = std::find(types.begin(), types.end(), type);
        // A failed ASSERT leaves this helper only. The calling test goes on with the type
        // unchanged and reports further failures.
        ASSERT_NE(found, types.end()) << type;
        choose(view.popUpButton(), int(found - types.begin()));
    }

    // The bitmap written with the view's type and properties, read back; null (with a failure)
    // when it could not be.
    static std::shared_ptr<const Bitmap> writtenAndReadBack(TKExportOptionsView& view,
                                                            const std::shared_ptr<const Bitmap>& bitmap)
    {
        std::string error;
        auto destination = ImageDestination::createWithData(view.type(), 1, &error);
        // ASSERT works only in functions that return void, so this helper uses EXPECT and returns
        // null by hand. Callers must check the result before they use it.
        EXPECT_TRUE(destination) << error;
        if (!destination)
            return nullptr;
        destination->addImage(bitmap, view.imageProperties());
        // The destination has to be finalized before data() is read, since that completes the
        // encoded file.
        EXPECT_TRUE(destination->finalize(&error)) << error;
        auto back = ImageSource::createWithData(destination->data())->createImageAtIndex(0, &error);
        EXPECT_TRUE(back) << error;
        return back;
    }

    static bool offered(std::string_view type)
    {
        const std::vector<std::string> types = TKExportOptionsView::saveTypes();
        return std::find(types.begin(), types.end(), type) != types.end();
    }
};

TEST_F(ExportOptionsFixture, SaveTypesLeaveOutTheExcludedOnesAndHaveATitleEach)
{
    const std::vector<std::string> types = TKExportOptionsView::saveTypes();
    const std::vector<std::string> titles = TKExportOptionsView::readableSaveTypes();
    // Titles and types are matched by position, so the lists must have the same length.
    ASSERT_EQ(types.size(), titles.size());
    for (std::string_view type : {kImageTypeTIFF, kImageTypeJPEG, kImageTypePNG})
        EXPECT_TRUE(offered(type)) << type;
    EXPECT_FALSE(offered(kImageTypeICO));
    EXPECT_EQ(titles[0], "TIFF");
    // Titles must tell the types apart, since the chosen title picks the type.
    std::vector<std::string> sorted = titles;
    std::sort(sorted.begin(), sorted.end());
    // adjacent_find() only sees neighbours. Sorting first puts equal titles next to each other, so
    // reaching the end proves there are no duplicates.
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
}

TEST_F(ExportOptionsFixture, OpenedTypeSelectsItsItemAndTab)
{
    // given is the type the view is opened with, while type and tab are what it must settle on. A
    // PNG keeps its type and shows the tab without options; a raw file turns into TIFF and shows
    // the TIFF tab.
    struct Case
    {
        std::string_view given;
        std::string_view type;
        int tab;
    };
    const Case cases[] = {
        {kImageTypePNG, kImageTypePNG, TKExportOptionsView::NoOptionsTab},
        {kImageTypeJPEG, kImageTypeJPEG, TKExportOptionsView::QualityTab},
        {kImageTypeTIFF, kImageTypeTIFF, TKExportOptionsView::TIFFOptionsTab},
        {kImageTypeJPEG2000, kImageTypeJPEG2000, TKExportOptionsView::QualityTab},
        // Read-only types are saved as TIFF.
        {kImageTypeRaw, kImageTypeTIFF, TKExportOptionsView::TIFFOptionsTab},
        {kImageTypeOpenEXR, kImageTypeTIFF, TKExportOptionsView::TIFFOptionsTab},
        {kImageTypePhotoshop, kImageTypeTIFF, TKExportOptionsView::TIFFOptionsTab},
        // Types never offered, unknown ones and none fall back to TIFF.
        {kImageTypeICO, kImageTypeTIFF, TKExportOptionsView::TIFFOptionsTab},
        {"com.apple.icns", kImageTypeTIFF, TKExportOptionsView::TIFFOptionsTab},
        {"com.example.unknown", kImageTypeTIFF, TKExportOptionsView::TIFFOptionsTab},
        {"", kImageTypeTIFF, TKExportOptionsView::TIFFOptionsTab},
    };
    const std::vector<std::string> types = TKExportOptionsView::saveTypes();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.given));
        auto view = make(c.given);
        EXPECT_EQ(view->type(), c.type);
        EXPECT_EQ(view->tabView()->indexOfSelectedTabViewItem(), c.tab);
        EXPECT_EQ(view->popUpButton()->numberOfItems(), int(types.size()));
        const int index = view->popUpButton()->indexOfSelectedItem();
        // With nothing selected the index would be negative, and the cast below would turn it into
        // a huge position, so the test stops here.
        ASSERT_GE(index, 0);
        EXPECT_EQ(types[std::size_t(index)], c.type);
    }
}

TEST_F(ExportOptionsFixture, JpegStartsAtDefaultQualityWhateverTheFileCarried)
{
    // The metadata carries a quality of 0.3, yet both the slider and the properties must show
    // 0.85.
    auto view = make(kImageTypeJPEG, Dictionary{{std::string(kImageDestinationLossyCompressionQuality), 0.3}});
    EXPECT_DOUBLE_EQ(view->qualitySlider()->doubleValue(), 0.85);
    EXPECT_EQ(view->imageProperties().number(kImageDestinationLossyCompressionQuality), 0.85);
}

TEST_F(ExportOptionsFixture, WithoutMetadataThePropertiesHoldOnlyTheOptions)
{
    auto view = make(kImageTypePNG);
    const Dictionary& properties = view->imageProperties();
    // The comparison includes the order of the keys. Quality and TIFF compression are present
    // although the type is PNG, so the options are not filtered by type.
    EXPECT_EQ(properties.keys(), (std::vector<std::string>{std::string(kImagePropertyDepth),
                                                           std::string(kImageDestinationLossyCompressionQuality),
                                                           std::string(kImagePropertyTIFFDictionary)}));
    EXPECT_EQ(properties.dictionary(kImagePropertyTIFFDictionary),
              (Dictionary{{std::string(kImagePropertyTIFFCompression), 5}}));
    EXPECT_EQ(properties.integer(kImagePropertyDepth), 8);
}

TEST_F(ExportOptionsFixture, MetadataIsKeptAndItsTiffGroupGetsTheCompression)
{
    const Dictionary exif{{std::string(kImagePropertyExifFNumber), 2.8}};
    const Dictionary metadata{
        {std::string(kImagePropertyExifDictionary), exif},
        {std::string(kImagePropertyTIFFDictionary), Dictionary{{std::string(kImagePropertyTIFFMake), "Maker"}}},
        {std::string(kImagePropertyOrientation), 6},
    };
    auto view = make(kImageTypeTIFF, metadata);
    choose(view->compressionPopUpButton(), 0);

    const Dictionary& properties = view->imageProperties();
    EXPECT_EQ(properties.dictionary(kImagePropertyExifDictionary), exif);
    EXPECT_EQ(properties.integer(kImagePropertyOrientation), 6);
    // The compression is merged into the existing TIFF group. Replacing the group would lose the
    // maker entry checked next.
    const Dictionary tiff = properties.dictionary(kImagePropertyTIFFDictionary);
    EXPECT_EQ(tiff.string(kImagePropertyTIFFMake), QStringLiteral("Maker"));
    EXPECT_EQ(tiff.integer(kImagePropertyTIFFCompression), view->compressionPopUpButton()->itemTagAtIndex(0));
    // The caller's metadata stays as it was.
    EXPECT_FALSE(view->metadata()->dictionary(kImagePropertyTIFFDictionary).contains(kImagePropertyTIFFCompression));
}

TEST_F(ExportOptionsFixture, CompressionItemsAreTiffCodes)
{
    auto view = make(kImageTypeTIFF);
    // Each item's tag is the number written to the file. The test asks that every tag is in this
    // list, not that every code is offered, so the pop-up may hold fewer.
    const std::vector<int> codes{1, 5, 8, 32946, 32773};
    ASSERT_GT(view->compressionPopUpButton()->numberOfItems(), 1);
    for (int i = 0; i < view->compressionPopUpButton()->numberOfItems(); ++i)
        EXPECT_NE(std::find(codes.begin(), codes.end(), view->compressionPopUpButton()->itemTagAtIndex(i)),
                  codes.end());
    EXPECT_EQ(view->compressionPopUpButton()->indexOfSelectedItem(), 1);
}

TEST_F(ExportOptionsFixture, DepthFollowsTheTypeAndTheDepthItem)
{
    auto view = make(kImageTypeTIFF);
    EXPECT_EQ(view->depthPopUpButton()->indexOfSelectedItem(), 0);
    EXPECT_EQ(view->imageProperties().integer(kImagePropertyDepth), 8);

    // The item is set directly, not through choose(), and the next imageProperties() must already
    // show 16.
    view->depthPopUpButton()->selectItemAtIndex(1);
    EXPECT_EQ(view->imageProperties().integer(kImagePropertyDepth), 16);

    chooseType(*view, kImageTypePNG);
    EXPECT_EQ(view->type(), kImageTypePNG);
    EXPECT_EQ(view->tabView()->indexOfSelectedTabViewItem(), TKExportOptionsView::NoOptionsTab);
    // The depth item stays on 16 bits after the change, but it does not count for PNG, which here
    // keeps to the 8 bits the view was opened with.
    EXPECT_EQ(view->depthPopUpButton()->indexOfSelectedItem(), 1);
    EXPECT_EQ(view->imageProperties().integer(kImagePropertyDepth), 8);

    // The opposite case: the item says 8 bits and JPEG 2000 still gets 16.
    view->depthPopUpButton()->selectItemAtIndex(0);
    chooseType(*view, kImageTypeJPEG2000);
    EXPECT_EQ(view->imageProperties().integer(kImagePropertyDepth), 16);
}

TEST_F(ExportOptionsFixture, SaveTypesAreTheWritersTypesInOrderLessTheSevenExcluded)
{
    const std::vector<std::string> excluded{"com.apple.icns", "com.sgi.sgi-image", "com.microsoft.ico", "public.pbm",
                                            "public.pvr",     "com.apple.rjpeg",   "com.ilm.openexr-image"};
    // Built from the writer's own list, so the expected order is the writer's and a newly
    // supported type is expected here too, unless it is excluded.
    std::vector<std::string> expected;
    for (const std::string& type : ImageDestination::typeIdentifiers())
        if (std::find(excluded.begin(), excluded.end(), type) == excluded.end())
            expected.push_back(type);
    const std::vector<std::string> types = TKExportOptionsView::saveTypes();
    EXPECT_EQ(types, expected);
    // Guards the range of three below and the call to back(), which need that many entries.
    ASSERT_GE(types.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(types.begin(), types.begin() + 3),
              (std::vector<std::string>{std::string(kImageTypeTIFF), std::string(kImageTypeJPEG), std::string(kImageTypePNG)}));
    EXPECT_EQ(types.back(), kImageTypeJPEG2000);
    EXPECT_EQ(TKExportOptionsView::readableSaveTypes().back(), "JPEG 2000");
    // Types that are only read are never offered.
    for (std::string_view type : {kImageTypeRaw, kImageTypeOpenEXR, kImageTypePhotoshop, kImageTypeICO})
        EXPECT_FALSE(offered(type)) << type;
}

TEST_F(ExportOptionsFixture, Jpeg2000SavesAndReadsBackAtSixteenBits)
{
    auto view = make(kImageTypeJPEG2000);
    // 24 * 16 pixels with three components of two bytes give 2304 bytes. The factor 37 varies the
    // bytes, and the cast wraps them at 256, so index 7 gives 259 - 256 = 3.
    std::vector<std::uint8_t> pixels(24 * 16 * 6);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = std::uint8_t(i * 37);
    auto original = Bitmap::make(24, 16, {ComponentType::UInt16, AlphaLayout::None}, std::move(pixels));
    auto back = writtenAndReadBack(*view, original);
    ASSERT_TRUE(back);
    // Depth and width are compared, but not the samples.
    EXPECT_EQ(back->bitsPerComponent(), 16);
    EXPECT_EQ(back->width(), 24);
}

TEST_F(ExportOptionsFixture, GivenDepthOtherThanEightSelectsSixteenBits)
{
    EXPECT_EQ(make(kImageTypeTIFF, {}, 16)->depthPopUpButton()->indexOfSelectedItem(), 1);
    // There is no 32-bit choice for saving, so a depth of 32 also ends up as 16.
    EXPECT_EQ(make(kImageTypeTIFF, {}, 32)->depth(), 16);
}

TEST_F(ExportOptionsFixture, ChangedQualitySurvivesATypeChange)
{
    auto view = make(kImageTypeJPEG);
    // Setting the value does not stand for a user's move by itself; sendAction() is what passes
    // the new quality on to the view.
    view->qualitySlider()->setDoubleValue(0.4);
    view->qualitySlider()->sendAction();
    chooseType(*view, kImageTypeTIFF);
    chooseType(*view, kImageTypeJPEG);
    EXPECT_EQ(view->tabView()->indexOfSelectedTabViewItem(), TKExportOptionsView::QualityTab);
    // value_or(0) makes a missing entry fail the comparison instead of reading an empty optional.
    EXPECT_DOUBLE_EQ(view->imageProperties().number(kImageDestinationLossyCompressionQuality).value_or(0), 0.4);
}

TEST_F(ExportOptionsFixture, PropertiesAreOneDictionaryUpdatedInPlace)
{
    auto view = make(kImageTypeTIFF);
    // A caller may keep this address across later changes, so the dictionary must be updated and
    // not replaced.
    Dictionary* first = &view->imageProperties();
    choose(view->compressionPopUpButton(), 2);
    // This second call comes before the content is read through the old pointer, so the test holds
    // whether the update happens on the choice or on the request.
    EXPECT_EQ(&view->imageProperties(), first);
    EXPECT_EQ(first->dictionary(kImagePropertyTIFFDictionary).integer(kImagePropertyTIFFCompression),
              view->compressionPopUpButton()->itemTagAtIndex(2));
}

TEST_F(ExportOptionsFixture, SavePanelGetsTheViewAndTheTypesExtension)
{
    auto view = make(kImageTypeJPEG);
    SavePanelRequest panel;
    view->addViewToSavePanel(panel);
    EXPECT_EQ(panel.accessoryView, view.get());
    EXPECT_EQ(panel.allowedFileTypes, (std::vector<std::string>{"jpg", "jpeg"}));
    // Every extension of the type is offered, the one written first.
    SavePanelRequest tiffPanel;
    // The view is a temporary and is destroyed at the end of this statement. The panel's
    // accessoryView must not be followed afterwards; only the file types are read.
    make(kImageTypeTIFF)->addViewToSavePanel(tiffPanel);
    EXPECT_EQ(tiffPanel.allowedFileTypes, (std::vector<std::string>{"tiff", "tif"}));
}

TEST_F(ExportOptionsFixture, ShownPanelsExtensionFollowsTheChosenType)
{
    auto view = make(kImageTypeTIFF);
    QFileDialog dialog;
    // Uses Qt's own dialog in place of the platform's. It is never shown, as its suffix and
    // filters can be read without that.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // Being inside the dialog is what lets the view update that dialog's suffix and filters when
    // the type changes.
    view->setParent(&dialog);
    chooseType(*view, kImageTypePNG);
    EXPECT_EQ(dialog.defaultSuffix(), QStringLiteral("png"));
    EXPECT_EQ(dialog.nameFilters(), QStringList{QStringLiteral("*.png")});
    chooseType(*view, kImageTypeTIFF);
    EXPECT_EQ(dialog.defaultSuffix(), QStringLiteral("tiff"));
    EXPECT_EQ(dialog.nameFilters(), QStringList{QStringLiteral("*.tiff *.tif")});
    // A Qt parent deletes its children. The dialog is declared after the view and so goes first;
    // without this line it would delete the view, and the unique_ptr would delete it a second
    // time.
    view->setParent(nullptr);
}

TEST_F(ExportOptionsFixture, EachTypeWritesThePhotosDepthWhereItCanHoldIt)
{
    // The depth each type writes by default for an 8-bit and a 16-bit photo.
    const auto writtenDepth = [](std::string_view type) -> std::pair<int, int> {
        // TIFF and PNG follow the photo, JPEG 2000 writes 16 bits for both depths, and the
        // remaining types write 8.
        if (type == kImageTypeTIFF || type == kImageTypePNG)
            return {8, 16};
        if (type == kImageTypeJPEG2000)
            return {16, 16};
        return {8, 8};
    };
    for (const std::string& type : TKExportOptionsView::saveTypes()) {
        for (int photoDepth : {8, 16}) {
            SCOPED_TRACE(type + " from " + std::to_string(photoDepth) + " bits");
            auto view = make(type, {}, photoDepth);
            const int expected = photoDepth == 8 ? writtenDepth(type).first : writtenDepth(type).second;
            EXPECT_EQ(view->depth(), expected);
            const ComponentType component = photoDepth == 8 ? ComponentType::UInt8 : ComponentType::UInt16;
            // The last factor is the bytes per component: 12 * 8 * 3 is 288 bytes at 8 bits and
            // 576 at 16.
            std::vector<std::uint8_t> pixels(std::size_t(12) * 8 * 3 * (photoDepth / 8));
            for (std::size_t i = 0; i < pixels.size(); ++i)
                pixels[i] = std::uint8_t(i * 29);
            auto photo = Bitmap::make(12, 8, {component, AlphaLayout::None}, std::move(pixels));
            auto back = writtenAndReadBack(*view, photo);
            ASSERT_TRUE(back);
            // Checks the file itself and not just the view's claim. A 16-bit photo saved as JPEG
            // must come back with 8 bits, and an 8-bit one saved as JPEG 2000 with 16.
            EXPECT_EQ(back->bitsPerComponent(), expected);
        }
    }
}

TEST_F(ExportOptionsFixture, QualityReadsAsAPercentage)
{
    auto view = make(kImageTypeJPEG);
    EXPECT_EQ(view->qualityLabel()->stringValue(), "85 %");
    view->qualitySlider()->setDoubleValue(0.3);
    // The label is refreshed by the slider's action, so the action is sent before the text is
    // read.
    view->qualitySlider()->sendAction();
    EXPECT_EQ(view->qualityLabel()->stringValue(), "30 %");
}

} // namespace

TEST_F(ExportOptionsFixture, RowsKeepTheirMarginFromThePanelsEdges)
{
    auto view = make(kImageTypeTIFF);
    const double height = view->frame().height();
    // Heights count upward from the bottom edge, so maxY() is a row's top and the distance from
    // there to the view's height is the margin above the pop-up.
    const double topMargin = height - view->popUpButton()->frame().maxY();
    ASSERT_GT(topMargin, 0);
    // The options rows sit in the tab view, which stands on the panel's bottom edge.
    for (View* row :
         {static_cast<View*>(view->depthPopUpButton()), static_cast<View*>(view->compressionPopUpButton())}) {
        // The row's frame is relative to the tab view, so the tab view's own offset is added to
        // compare it with the type pop-up. With the tab view at 0 and a row at 20, the row's
        // bottom is at 20.
        const double bottom = view->tabView()->frame().minY() + row->frame().minY();
        EXPECT_GE(bottom, topMargin);
        // The row's top edge must not pass the lower edge of the type pop-up, or the two would
        // overlap.
        EXPECT_LE(bottom + row->frame().height(), view->popUpButton()->frame().minY());
    }
}
