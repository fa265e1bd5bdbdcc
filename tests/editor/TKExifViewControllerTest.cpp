/*
 * Feeds property dictionaries, most built in memory and one read back from a JPEG written in the
 * test, to a metadata panel controller and compares the tabs, rows and strings it answers. The
 * dictionary goes in through the constructor, which is enough for the sorted tab keys; the panel
 * and its tab view exist from showEXIFInfo until hidePanel. Selecting a tab then gives its table
 * rows, which the tests read through the controller's table methods. A second suite checks the key
 * names and value wordings directly. All of this text depends on the main bundle, which is
 * process-wide state, so the test that switches its language puts English back at the end.
 */
#include "editor/EXIFTabViewItem.h"
#include "editor/MetadataNames.h"
#include "editor/TKExifViewController.h"
#include "platform/appkit/Button.h"
#include "platform/appkit/ScrollView.h"
#include "platform/appkit/TableView.h"
#include "platform/appkit/TextField.h"
#include "platform/appkit/Window.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/ImageDestination.h"
#include "platform/graphics/ImagePropertyKeys.h"
#include "platform/graphics/ImageSource.h"

#include <QLineEdit> // TextField.h needs the editor class complete

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The conversion has to be spelled out because std::string's constructor from a string_view is
// explicit.
std::string key(std::string_view k)
{
    return std::string(k);
}

// Roughly what a camera JPEG reads as.
Dictionary cameraProperties()
{
    // Several tests hard-code counts taken from here. The five plain values become the General
    // rows, and of the five nested dictionaries four become tabs, as {PictureStyle} is dropped,
    // which makes five tabs with General. TIFF has three rows and GPS two. An entry added here
    // changes those expectations.
    return Dictionary{
        {key(kImagePropertyPixelWidth), 4000},
        {key(kImagePropertyPixelHeight), 3000},
        {key(kImagePropertyDPIWidth), 72.0},
        {key(kImagePropertyColorModel), "RGB"},
        {key(kImagePropertyOrientation), 1},
        {key(kImagePropertyTIFFDictionary), Dictionary{{"Make", "Maker"}, {"Model", "Camera"}, {"Orientation", 1}}},
        {key(kImagePropertyExifDictionary),
         Dictionary{{"ExifVersion", Value::Array{2, 2, 1}}, {"FNumber", 2.8}, {"ExposureTime", 0.004},
                    {"ISOSpeedRatings", Value::Array{200}}}},
        {key(kImagePropertyGPSDictionary), Dictionary{{"Latitude", 48.5}, {"LatitudeRef", "N"}}},
        {"{PictureStyle}", Dictionary{{"Contrast", 0}}},
        {"{MakerCanon}", Dictionary{{"LensModel", "Lens"}}},
    };
}

// googletest constructs a new fixture for each test, so the bundle is set again before each body
// runs and a language chosen by an earlier test does not carry over.
struct MetadataPanelTest : ::testing::Test
{
    MetadataPanelTest() { Bundle::setMainBundleForTesting(QStringLiteral(KELVANE_BUNDLE_DIR)); }

    // Call this while the panel is shown: the tab view pointer is null after hidePanel and is used
    // here without a check.
    static std::vector<std::string> tabLabels(const TKExifViewController& controller)
    {
        std::vector<std::string> labels;
        EXIFTabView* tabs = controller.tabView();
        for (int i = 0; i < tabs->numberOfTabViewItems(); ++i)
            labels.push_back(tabs->tabViewItemAtIndex(i)->label());
        return labels;
    }

    // Selects the tab and answers its rows as name and value pairs, as the cells show them.
    static std::vector<std::pair<QString, QString>> rows(TKExifViewController& controller, int tab)
    {
        // The selection has to come first, because the controller answers zero rows for a table
        // whose tab is not selected. It is also a side effect: the tab stays selected after the
        // call.
        controller.tabView()->selectTabViewItemAtIndex(tab);
        TableView* table = controller.tabView()->selectedTabViewItem()->tableView();
        std::vector<std::pair<QString, QString>> result;
        for (int row = 0; row < controller.numberOfRowsInTableView(table); ++row)
            result.emplace_back(controller.tableViewObjectValue(table, TKExifViewController::kNameColumn, row),
                                controller.tableViewObjectValue(table, TKExifViewController::kValueColumn, row));
        return result;
    }
};

TEST_F(MetadataPanelTest, KeepsThePropertiesUnchangedAndMakesNoWindowUntilShown)
{
    TKExifViewController controller(cameraProperties());
    // Compared with a second, freshly built dictionary. The group keys must therefore still have
    // their braces here, although sortedKeys answers them without.
    EXPECT_EQ(controller.exifDictionary(), cameraProperties());
    EXPECT_EQ(controller.exifPanel(), nullptr);
}

TEST_F(MetadataPanelTest, TabsAreGeneralThenGroupsWithoutBracesInStringOrderAndNoPictureStyle)
{
    TKExifViewController controller(cameraProperties());
    // General is placed first, not sorted in. By character code it would come third, after GPS,
    // since 'P' is below 'e'.
    const std::vector<std::string> expected{"General", "Exif", "GPS", "MakerCanon", "TIFF"};
    EXPECT_EQ(controller.sortedKeys(), expected);

    controller.showEXIFInfo();
    // Fatal on failure, because the following lines dereference the panel and its tab view.
    ASSERT_NE(controller.exifPanel(), nullptr);
    EXPECT_TRUE(controller.exifPanel()->isVisible());
    EXPECT_EQ(tabLabels(controller), expected);
    EXPECT_EQ(controller.tabView()->indexOfSelectedTabViewItem(), 0);
    // Identifier, key and button title must all carry the same string as the label, without
    // braces.
    for (int i = 0; i < controller.tabView()->numberOfTabViewItems(); ++i) {
        EXIFTabViewItem* item = controller.tabView()->tabViewItemAtIndex(i);
        EXPECT_EQ(item->identifier(), expected[std::size_t(i)]);
        EXPECT_EQ(item->key(), expected[std::size_t(i)]);
        EXPECT_EQ(controller.tabView()->tabButtonAtIndex(i)->title(), expected[std::size_t(i)]);
    }
}

TEST_F(MetadataPanelTest, GeneralHoldsTheTopLevelValuesSortedByKey)
{
    TKExifViewController controller(cameraProperties());
    controller.showEXIFInfo();
    // In the files' key order, named as a reader knows them.
    const std::vector<std::pair<QString, QString>> expected{{"Colour Model", "RGB"},
                                                            {"Horizontal Resolution (dpi)", "72"},
                                                            {"Orientation", "1 (as stored)"},
                                                            {"Height (pixels)", "3000"},
                                                            {"Width (pixels)", "4000"}};
    // Sorting goes by the stored key and not by the name shown. Sorted by shown name, Height
    // (pixels) would be second, ahead of Horizontal Resolution. The nested groups give no rows
    // here, and 72.0 loses its fraction.
    EXPECT_EQ(rows(controller, 0), expected);
}

TEST_F(MetadataPanelTest, GroupRowsAreSortedLiterallyAndListsJoinWithDots)
{
    TKExifViewController controller(cameraProperties());
    controller.showEXIFInfo();
    const std::vector<std::pair<QString, QString>> expected{
        {"Exif Version", "2.2.1"}, {"Exposure Time (s)", "0.004"}, {"F-Number", "2.8"}, {"ISO Speed", "200"}};
    // The version {2, 2, 1} becomes 2.2.1, while the one-element list {200} shows as a bare 200
    // with no dot.
    EXPECT_EQ(rows(controller, 1), expected);
}

TEST_F(MetadataPanelTest, PropertiesReadFromAWrittenJpegShowGeneralThenTheirGroups)
{
    // Three one-byte components per pixel and no alpha: 8 * 6 * 3 = 144 bytes. The width of 8 is
    // looked for again among the General rows below.
    auto bitmap = Bitmap::make(8, 6, {ComponentType::UInt8, AlphaLayout::None}, std::vector<std::uint8_t>(8 * 6 * 3, 90));
    auto destination = ImageDestination::createWithData(kImageTypeJPEG, 1);
    destination->addImage(bitmap, Dictionary{{key(kImagePropertyTIFFDictionary), Dictionary{{"Make", "Maker"}}},
                                             {key(kImagePropertyExifDictionary), Dictionary{{"FNumber", 2.8}}},
                                             {key(kImagePropertyGPSDictionary), Dictionary{{"LatitudeRef", "N"}}}});
    // The encoded data is read back after this succeeds, so a failure ends the test here.
    ASSERT_TRUE(destination->finalize());
    auto source = ImageSource::createWithData(destination->data());
    ASSERT_NE(source, nullptr);
    const Dictionary properties = source->propertiesAtIndex(0);

    TKExifViewController controller(properties);
    controller.showEXIFInfo();
    const auto labels = tabLabels(controller);
    // Guards front() and begin() + 1 below, both of which need at least one label.
    ASSERT_FALSE(labels.empty());
    EXPECT_EQ(labels.front(), "General");
    // The check starts at the second label because General stands first whatever its sort
    // position.
    EXPECT_TRUE(std::is_sorted(labels.begin() + 1, labels.end()));
    // Looks for each group by name instead of comparing the whole list, so further groups in the
    // file do not fail the test.
    for (const char* group : {"Exif", "GPS", "TIFF"})
        EXPECT_NE(std::find(labels.begin(), labels.end(), group), labels.end()) << group;
    for (const std::string& label : labels)
        EXPECT_EQ(label.find_first_of("{}"), std::string::npos) << label;

    const auto general = rows(controller, 0);
    EXPECT_NE(std::find(general.begin(), general.end(), std::pair<QString, QString>("Width (pixels)", "8")), general.end());
    // Labels were collected in tab order, so a label's distance from the start is its tab index.
    const int tiff = int(std::find(labels.begin(), labels.end(), "TIFF") - labels.begin());
    const auto tiffRows = rows(controller, tiff);
    EXPECT_NE(std::find(tiffRows.begin(), tiffRows.end(), std::pair<QString, QString>("Camera Maker", "Maker")), tiffRows.end());
}

TEST_F(MetadataPanelTest, UppercaseSortsBeforeLowercase)
{
    // The order is by character code: 'Z' is 0x5A, 'a' is 0x61 and 'z' is 0x7A. It applies to tabs
    // and to rows within a tab. The empty groups {A} and {a} still get tabs, which puts {b} at
    // index 3.
    TKExifViewController controller(
        Dictionary{{"{b}", Dictionary{{"z", 1}, {"Z", 2}, {"a", 3}}}, {"{A}", Dictionary{}}, {"{a}", Dictionary{}}});
    EXPECT_EQ(controller.sortedKeys(), (std::vector<std::string>{"General", "A", "a", "b"}));
    controller.showEXIFInfo();
    const auto shown = rows(controller, 3);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].first, "Z");
    EXPECT_EQ(shown[1].first, "a");
    EXPECT_EQ(shown[2].first, "z");
}

TEST_F(MetadataPanelTest, FileWithoutGroupsShowsOnlyGeneralEvenWhenEmpty)
{
    for (const Dictionary& properties : {Dictionary{}, Dictionary{{"PixelWidth", 10}}}) {
        TKExifViewController controller(properties);
        controller.showEXIFInfo();
        EXPECT_EQ(tabLabels(controller), std::vector<std::string>{"General"});
        // Expects zero rows for the empty dictionary and one for the other. General is present in
        // both cases, so a panel has at least one tab.
        EXPECT_EQ(rows(controller, 0).size(), properties.size());
    }
}

TEST_F(MetadataPanelTest, TopLevelGeneralGroupGivesWayToTheGeneralValues)
{
    // Without its braces {General} has the same name as the built-in first tab. The two must not
    // appear twice or be merged: the top-level Depth is shown and the group's Hidden entry is not.
    TKExifViewController controller(Dictionary{{"{General}", Dictionary{{"Hidden", 1}}}, {"Depth", 8}});
    EXPECT_EQ(controller.sortedKeys(), std::vector<std::string>{"General"});
    controller.showEXIFInfo();
    const std::vector<std::pair<QString, QString>> expected{{"Bits per Component", "8"}};
    EXPECT_EQ(rows(controller, 0), expected);
}

TEST_F(MetadataPanelTest, ShowingTwiceRebuildsTheSameTabsWithoutDuplicates)
{
    TKExifViewController controller(cameraProperties());
    controller.showEXIFInfo();
    const auto first = tabLabels(controller);
    // Moves the selection off the first tab, so that the later check for index 0 proves that
    // showing again resets it.
    controller.tabView()->selectTabViewItemAtIndex(3);
    controller.showEXIFInfo();
    EXPECT_EQ(tabLabels(controller), first);
    EXPECT_EQ(controller.tabView()->indexOfSelectedTabViewItem(), 0);
    // Index 4 is TIFF, with Make, Model and Orientation. Three rows show that the rebuilt tabs
    // still reach their data.
    EXPECT_EQ(rows(controller, 4).size(), 3u);
}

TEST_F(MetadataPanelTest, EveryTabHasItsOwnTableAndOnlyTheSelectedOneHasRows)
{
    TKExifViewController controller(cameraProperties());
    controller.showEXIFInfo();
    EXIFTabView* tabs = controller.tabView();
    tabs->selectTabViewItemAtIndex(4);
    TableView* selected = tabs->tabViewItemAtIndex(4)->tableView();
    for (int i = 0; i < tabs->numberOfTabViewItems(); ++i) {
        TableView* table = tabs->tabViewItemAtIndex(i)->tableView();
        ASSERT_NE(table, nullptr);
        // The search through the item's view must arrive at the same table that the item hands out
        // directly.
        EXPECT_EQ(TKExifViewController::getTableViewFrom(tabs->tabViewItemAtIndex(i)->view()), table);
        // The other tables exist but must report zero rows, since the controller serves the
        // selected tab alone.
        if (table != selected) {
            EXPECT_EQ(controller.numberOfRowsInTableView(table), 0);
        }
    }
    // Selecting reloads the table: one view per row, each 17 points high.
    EXPECT_EQ(selected->numberOfRows(), 3);
    EXPECT_EQ(selected->rowHeight(), TKExifViewController::kRowHeight);
    EXPECT_EQ(controller.tableViewHeightOfRow(selected, 0), 17.0);
}

TEST_F(MetadataPanelTest, ClickingATabButtonSelectsIt)
{
    TKExifViewController controller(cameraProperties());
    controller.showEXIFInfo();
    // Goes through the button's own click handling instead of calling the select method. Index 2
    // is GPS, after General and Exif, and its two rows show that the table was reloaded as well.
    controller.tabView()->tabButtonAtIndex(2)->performClick();
    EXPECT_EQ(controller.tabView()->selectedTabViewItem()->key(), "GPS");
    EXPECT_EQ(controller.tabView()->selectedTabViewItem()->tableView()->numberOfRows(), 2);
}

TEST_F(MetadataPanelTest, HidePanelClosesAndForgetsThePanelAndShowingAgainWorks)
{
    TKExifViewController controller(cameraProperties());
    controller.showEXIFInfo();
    controller.hidePanel();
    EXPECT_EQ(controller.exifPanel(), nullptr);
    EXPECT_EQ(controller.tabView(), nullptr);
    // A second hide finds no panel and must do nothing. Showing afterwards has to build all five
    // tabs anew.
    controller.hidePanel();
    controller.showEXIFInfo();
    EXPECT_EQ(controller.tabView()->numberOfTabViewItems(), 5);
}

TEST_F(MetadataPanelTest, PermittedKeysRefuseOnlyPictureStyle)
{
    // The comparison is exact and case-sensitive, and takes the group name without its braces.
    EXPECT_FALSE(TKExifViewController::checkForPermittedKeys("PictureStyle"));
    EXPECT_TRUE(TKExifViewController::checkForPermittedKeys("pictureStyle"));
    EXPECT_TRUE(TKExifViewController::checkForPermittedKeys("Exif"));
}

TEST_F(MetadataPanelTest, GetTableViewSearchesDepthFirstInSubviewOrder)
{
    EXPECT_EQ(TKExifViewController::getTableViewFrom(nullptr), nullptr);
    View root;
    auto* branch = new View();
    auto* deep = new TableView();
    auto* later = new TableView();
    root.addSubview(branch);
    root.addSubview(later);
    // The branch comes first in subview order but holds nothing yet, so the search goes on to its
    // sibling.
    EXPECT_EQ(TKExifViewController::getTableViewFrom(&root), later);
    branch->addSubview(deep);
    // With a table inside the first branch, that one wins, although the sibling is nearer to the
    // root. A breadth-first search would still answer the sibling.
    EXPECT_EQ(TKExifViewController::getTableViewFrom(&root), deep);
    // The starting view itself is not a candidate: a table with no table below it gives null.
    EXPECT_EQ(TKExifViewController::getTableViewFrom(later), nullptr);
}

TEST_F(MetadataPanelTest, DisplayOfValues)
{
    // Each value must come out as one line of text. Nested lists flatten into the same dotted run,
    // line breaks and tabs turn into spaces, and bytes print as hex in angle brackets. Booleans
    // read YES here, whereas MetadataNames answers Yes or No for the keys it knows.
    const struct
    {
        Value value;
        QString shown;
    } cases[] = {
        {Value::Array{2, 2, 1}, "2.2.1"},
        {Value::Array{}, ""},
        {Value::Array{"a", Value::Array{1, 2}}, "a.1.2"},
        {"plain", "plain"},
        {"two\nlines\ttab", "two lines tab"},
        {true, "YES"},
        {-3, "-3"},
        {0.1, "0.1"},
        {QByteArray("\x01\xff", 2), "<01ff>"},
        {Value(), "<null>"},
        {Dictionary{{"k", "v"}, {"n", 1}}, "{k = v; n = 1;}"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TKExifViewController::displayString(c.value), c.shown) << c.value;
}

TEST_F(MetadataPanelTest, HostileValuesDisplayCutShort)
{
    const QString longText(100000, QLatin1Char('x'));
    Value deep = 1;
    // Each pass wraps the previous value once more, giving 1000 levels, so formatting must cope
    // with depth as well as length.
    for (int i = 0; i < 1000; ++i)
        deep = Value(Value::Array{deep});
    Value deepDictionary = 1;
    for (int i = 0; i < 1000; ++i)
        deepDictionary = Value(Dictionary{{"d", deepDictionary}});
    // Written out in full this would be 200000 numbers of five digits with dots between them,
    // 1,199,999 characters.
    const Value wide(Value::Array(200000, Value(12345)));

    for (const Value& value : {Value(longText), deep, deepDictionary, wide}) {
        const QString shown = TKExifViewController::displayString(value);
        // The length counts UTF-16 units. Together with the next check it means that a cut value
        // keeps some text and does not become blank.
        EXPECT_LE(shown.size(), 1025);
        EXPECT_FALSE(shown.isEmpty());
    }

    // A hostile group name and key reach the tab and the cell in bounded form.
    TKExifViewController controller(Dictionary{{"{" + std::string(5000, 'g') + "}",
                                                Dictionary{{std::string(5000, 'k'), longText}}}});
    controller.showEXIFInfo();
    // Tab 1 is the long-named group, as General takes index 0 even though this dictionary has no
    // top-level values.
    const auto shown = rows(controller, 1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_LE(shown[0].first.size(), 1024);
    EXPECT_LE(shown[0].second.size(), 1025);
    EXPECT_LE(controller.tabView()->tabButtonAtIndex(1)->frame().size.width, 160.0);
}

TEST_F(MetadataPanelTest, AValueWiderThanItsColumnReadsWholeInItsTip)
{
    // The piece is 65 characters long, so four make 260: too wide for the column, yet far below
    // the 1025 that displayString may return, so the tip can hold the whole text.
    const QString sentence =
        QStringLiteral("A caption far longer than the value column of the panel is wide, ").repeated(4);
    TKExifViewController controller(Dictionary{{"{IPTC}", Dictionary{{"Caption", sentence}, {"City", "Graz"}}}});
    controller.showEXIFInfo();
    controller.tabView()->selectTabViewItemAtIndex(1);
    TableView* table = controller.tabView()->selectedTabViewItem()->tableView();
    // Rows follow the key order, so Caption is row 0 and City row 1. Graz fits its column and must
    // have an empty tip.
    for (const auto& [row, tip] : {std::pair{0, sentence}, std::pair{1, QString()}}) {
        // The view made for a row belongs to the caller here, so the unique_ptr deletes it at the
        // end of each pass.
        std::unique_ptr<View> cells(controller.tableViewViewForRow(table, row));
        // Subview 0 shows the name and subview 1 the value; the check guards the index below.
        ASSERT_EQ(cells->subviews().size(), 2u);
        EXPECT_EQ(cells->subviews()[1]->toolTip(), tip) << row;
    }
}

} // namespace

TEST(MetadataNames, KeysAndValuesReadAsWordsAReaderKnows)
{
    // Group and key together select the wording. A recognised code gets words, either in place of
    // the number (pixels per inch) or after it (6 with its rotation), while unlisted codes such as
    // density unit 9 or orientation 0 give no wording. In the Exif flash value the lowest bit
    // tells whether it fired: 25 is 16 + 8 + 1, so it did, and 16 has that bit clear.
    const struct
    {
        const char* group;
        const char* key;
        Value value;
        const char* name;
        const char* shown; // nullptr: the value as the file holds it
    } cases[] = {
        {"General", "DPIHeight", 300.0, "Vertical Resolution (dpi)", nullptr},
        {"General", "HasAlpha", false, "Transparency", "No"},
        {"JFIF", "IsProgressive", true, "Progressive", "Yes"},
        {"JFIF", "DensityUnit", 1, "Density Unit", "pixels per inch"},
        {"JFIF", "DensityUnit", 9, "Density Unit", nullptr},
        {"TIFF", "Orientation", 6, "Orientation", "6 (rotate 90° clockwise)"},
        {"TIFF", "Orientation", 0, "Orientation", nullptr},
        {"Exif", "FocalLenIn35mmFilm", 50, "Focal Length in 35 mm Film", nullptr},
        {"Exif", "ExposureProgram", 3, "Exposure Program", "3 (Aperture priority)"},
        {"Exif", "MeteringMode", 5, "Metering Mode", "5 (Pattern)"},
        {"Exif", "Flash", 16, "Flash", "16 (did not fire)"},
        {"Exif", "Flash", 25, "Flash", "25 (fired)"},
        {"Exif", "ExposureMode", 7, "Exposure Mode", nullptr},
        // Keys without a name of their own are split into words.
        {"Exif", "SubsecTimeOriginal", "12", "Subsec Time Original", nullptr},
        {"GPS", "GPSVersion", Value::Array{2, 2}, "GPS Version", nullptr},
        {"MakerCanon", "AFPoint2", 1, "AF Point 2", nullptr},
        {"IPTC", "keywords", "x", "keywords", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.group) + "/" + c.key);
        // For split keys a run of capitals stays together as one word and a digit starts a new
        // one: AFPoint2 gives AF Point 2. A key in lower case, such as keywords, comes back
        // unchanged.
        EXPECT_EQ(MetadataNames::nameForKey(c.group, c.key), QString::fromUtf8(c.name));
        const auto shown = MetadataNames::readableValue(c.group, c.key, c.value);
        EXPECT_EQ(shown.has_value(), c.shown != nullptr);
        // If just one side has a wording, the check above has already reported it; this keeps an
        // empty optional from being dereferenced.
        if (shown && c.shown) {
            EXPECT_EQ(*shown, QString::fromUtf8(c.shown));
        }
    }
}

TEST(MetadataNames, ValueWordsAndNamesReadInGerman)
{
    struct Case
    {
        const char* group;
        const char* key;
        Value value;
    };
    // Nine entries here and eight orientations from the loop below make 17 values; with the four
    // key names each language yields 21 texts.
    std::vector<Case> cases{
        {"JFIF", "DensityUnit", 0},    {"JFIF", "DensityUnit", 1},    {"JFIF", "DensityUnit", 2},
        {"TIFF", "ResolutionUnit", 1}, {"TIFF", "ResolutionUnit", 2}, {"TIFF", "ResolutionUnit", 3},
        {"Exif", "Flash", 16},         {"Exif", "Flash", 25},         {"Exif", "ExposureProgram", 3},
    };
    for (int orientation = 1; orientation <= 8; ++orientation)
        cases.push_back({"TIFF", "Orientation", orientation});
    // Sets the language first, because the texts are looked up in the bundle in effect at the time
    // of the call. A missing wording is stored as an empty string, so positions stay aligned
    // between languages and the gap is caught by the check for empty texts.
    const auto shown = [&](const QStringList& languages) {
        Bundle::setMainBundleForTesting(QStringLiteral(KELVANE_BUNDLE_DIR), languages);
        QStringList texts;
        for (const Case& c : cases)
            texts << MetadataNames::readableValue(c.group, c.key, c.value).value_or(QString());
        // Compression is looked up under TIFF, the others under General. The string_view makes the
        // test compare characters; two plain char pointers would compare addresses.
        for (const char* key : {"PixelWidth", "DPIHeight", "Orientation", "Compression"})
            texts << MetadataNames::nameForKey(key == std::string_view("Compression") ? "TIFF" : "General", key);
        return texts;
    };
    const QStringList english = shown({"en"});
    const QStringList german = shown({"de"});
    // Restored before the checks, so that a fatal failure below cannot leave German in place for
    // later tests in the same process.
    Bundle::setMainBundleForTesting(QStringLiteral(KELVANE_BUNDLE_DIR), {"en"});
    ASSERT_EQ(english.size(), german.size());
    for (qsizetype i = 0; i < english.size(); ++i) {
        EXPECT_FALSE(english[i].isEmpty()) << i;
        // Equal texts count as untranslated, so an entry whose German wording matches the English
        // cannot be added to this list.
        EXPECT_NE(english[i], german[i]);
    }
    // Differing from English does not prove that a text is right, so one German wording is also
    // compared literally.
    EXPECT_TRUE(german.contains(QStringLiteral("6 (um 90° im Uhrzeigersinn drehen)")));
}
