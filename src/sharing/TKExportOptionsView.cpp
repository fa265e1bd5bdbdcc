/*
 * Builds the controls for choosing an image type and its writing options, and keeps the result as
 * a type identifier and a dictionary of destination properties. buildSubviews creates the controls
 * once and initializeWithMetadataTypeDepth then fills them, so type() is empty before that call. A
 * choice in the type list goes through typeDidChange, which stores the type, turns the tab page
 * and narrows the surrounding panel. Quality and compression enter the dictionary as they change,
 * while depth() works out the depth whenever imageProperties() is called.
 */
#include "sharing/TKExportOptionsView.h"

#include "kit/TKAttributedTextField.h"
#include "kit/TKSlider.h"
#include "platform/appkit/ImageView.h"
#include "platform/appkit/PanelService.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/ImageDestination.h"
#include "platform/graphics/ImagePropertyKeys.h"
#include "sharing/TKPopUpButton.h"
#include "sharing/TKTabView.h"

#include <QApplication>
#include <QFileDialog>
#include <QPalette>

#include <algorithm>
#include <cmath>
#include <array>

namespace {

// Types the writer may produce that are never offered for saving an edited photo.
constexpr std::array<std::string_view, 7> kExcludedSaveTypes{
    "com.apple.icns", "com.sgi.sgi-image", "com.microsoft.ico", "public.pbm",
    "public.pvr",     "com.apple.rjpeg",   "com.ilm.openexr-image",
};

// Joins a type identifier to its title in the list and its file-name extensions. A type with one
// extension leaves the second entry an empty view, which fileExtensionsForType skips.
struct TypeNames
{
    std::string_view type;
    std::string_view title;
    // File-name extensions, the one written first; a file with any of them is of the type.
    std::array<std::string_view, 2> extensions;
};

constexpr std::array<TypeNames, 9> kTypeNames{{
    {kImageTypeTIFF, "TIFF", {"tiff", "tif"}},
    {kImageTypeJPEG, "JPEG", {"jpg", "jpeg"}},
    {kImageTypePNG, "PNG", {"png"}},
    {kImageTypeBMP, "BMP", {"bmp"}},
    {kImageTypeWebP, "WebP", {"webp"}},
    {kImageTypeGIF, "GIF", {"gif"}},
    {kImageTypeTGA, "TGA", {"tga"}},
    {kImageTypeICO, "ICO", {"ico"}},
    {kImageTypeJPEG2000, "JPEG 2000", {"jp2", "j2k"}},
}};

const TypeNames* namesForType(std::string_view type)
{
    for (const TypeNames& names : kTypeNames)
        if (names.type == type)
            return &names;
    return nullptr;
}

// The result is used as a page index, so the Tab values must match the order in which
// buildSubviews adds the pages. A type without options, PNG for instance, gets the empty page 0.
TKExportOptionsView::Tab tabForType(std::string_view type)
{
    if (type == kImageTypeTIFF)
        return TKExportOptionsView::TIFFOptionsTab;
    if (type == kImageTypeJPEG || type == kImageTypeJPEG2000)
        return TKExportOptionsView::QualityTab;
    return TKExportOptionsView::NoOptionsTab;
}

// TIFF compression codes; the item at index 1 is the default.
struct CompressionItem
{
    const char* title;
    int tag;
};
constexpr std::array<CompressionItem, 4> kCompressionItems{{
    {"None", 1},
    {"LZW", 5},
    {"ZIP", 8},
    {"PackBits", 32773},
}};

// The panel's file-name filter and extension follow the chosen type while the panel is shown.
void limitOpenSavePanel(QWidget* view, const std::vector<std::string>& extensions)
{
    // Until the view sits in a file dialog the cast yields null, so the first selection made
    // during set-up changes nothing here. addViewToSavePanel passes the extensions for that case.
    auto* dialog = qobject_cast<QFileDialog*>(view->window());
    if (!dialog || extensions.empty())
        return;
    QStringList patterns;
    for (const std::string& extension : extensions)
        patterns << QStringLiteral("*.") + QString::fromStdString(extension);
    // The patterns go into a single filter: for JPEG it reads "*.jpg *.jpeg", and the default
    // suffix is "jpg".
    dialog->setNameFilters({patterns.join(QLatin1Char(' '))});
    dialog->setDefaultSuffix(QString::fromStdString(extensions.front()));
}

// Labels on the panel's own face: its text colour, no shadow.
void stylePanelText(TKAttributedTextField* field)
{
    field->setNoNeedShadow(true);
    field->setTextColor(Color::fromQColor(QApplication::palette().color(QPalette::Active, QPalette::WindowText)));
}

} // namespace

std::unique_ptr<TKExportOptionsView> TKExportOptionsView::exportOptionsViewWithMetadata(
    std::optional<Dictionary> metadata, std::string_view saveType, int depth)
{
    auto view = std::make_unique<TKExportOptionsView>();
    view->initializeWithMetadataTypeDepth(std::move(metadata), saveType, depth);
    return view;
}

TKExportOptionsView::TKExportOptionsView(const Rect& frame)
    : View(frame)
{
    buildSubviews();
}

TKExportOptionsView::~TKExportOptionsView() = default;

TKAttributedTextField* TKExportOptionsView::addLabel(View* parent, const Rect& frame, const char* key)
{
    auto* label = new TKAttributedTextField(frame);
    // Styled before the text is set: the text takes the style it finds.
    stylePanelText(label);
    label->setAlignment(TextAlignment::Right);
    label->setStringValue(key);
    parent->addSubview(label);
    return label;
}

void TKExportOptionsView::buildSubviews()
{
    // With the default width of 420 the fields start at 118 and are 286 wide, which leaves 16 at
    // the right. The lower limit of 80 takes over when the view is narrower than 214.
    const double width = frame().size.width;
    const double labelWidth = 110;
    const double fieldX = labelWidth + 8;
    const double fieldWidth = std::max(80.0, width - fieldX - 16);

    // Rows keep a margin from the panel's edges; the lowest one does not sit on the bottom edge.
    addLabel(this, Rect(0, 72, labelWidth, 22), "Format:");
    popUpButton_ = new TKPopUpButton(Rect(fieldX, 72, fieldWidth, 24));
    popUpButton_->setTargetAction(this, &TKExportOptionsView::typeDidChange);
    addSubview(popUpButton_);

    tabView_ = new TKTabView(Rect(0, 0, width, 68));
    addSubview(tabView_);
    // The first page stays empty, as page 0 for types without options. The quality page must
    // follow as 1 and the TIFF page as 2.
    tabView_->addTabViewItem();

    View* qualityPage = tabView_->addTabViewItem();
    addLabel(qualityPage, Rect(0, 40, labelWidth, 22), "Quality:");
    // The slider gives up 64 of the field's width, 56 for the percentage and 8 as a gap. At width
    // 420 it ends at 340 and the percentage begins at 348.
    qualitySlider_ = new TKSlider(Rect(fieldX, 40, fieldWidth - 64, 24));
    qualityPage->addSubview(qualitySlider_);
    // The slider shows no number of its own: the percentage stands beside it on the panel's face.
    qualitySlider_->setShowNegativeValue(false);
    qualitySlider_->setShowRealValue(false);
    // Sets the range 0 to 1 in steps of a hundredth.
    qualitySlider_->awakeFromNib();
    qualitySlider_->setTargetAction(this, &TKExportOptionsView::qualityDidChange);
    qualitySlider_->setAccessibleName(QString::fromUtf8("Quality"));
    qualityLabel_ = new TKAttributedTextField(Rect(fieldX + fieldWidth - 56, 40, 56, 22));
    qualityLabel_->setAlignment(TextAlignment::Left);
    stylePanelText(qualityLabel_);
    qualityPage->addSubview(qualityLabel_);

    View* tiffPage = tabView_->addTabViewItem();
    addLabel(tiffPage, Rect(0, 40, labelWidth, 22), "Compression:");
    compressionPopUpButton_ = new TKPopUpButton(Rect(fieldX, 40, fieldWidth, 24));
    for (const CompressionItem& item : kCompressionItems)
        compressionPopUpButton_->addItemWithTitle(item.title, item.tag);
    compressionPopUpButton_->setTargetAction(this, &TKExportOptionsView::compressionDidChange);
    tiffPage->addSubview(compressionPopUpButton_);
    addLabel(tiffPage, Rect(0, 10, labelWidth, 22), "Depth:");
    depthPopUpButton_ = new TKPopUpButton(Rect(fieldX, 10, fieldWidth, 24));
    depthPopUpButton_->addItemWithTitle("8 bits per component", 8);
    depthPopUpButton_->addItemWithTitle("16 bits per component", 16);
    // No action is set for the depth list: depth() reads the selected item whenever the properties
    // are asked for.
    tiffPage->addSubview(depthPopUpButton_);
}

void TKExportOptionsView::initializeWithMetadataTypeDepth(std::optional<Dictionary> metadata, std::string_view type,
                                                         int depth)
{
    // Stored before the first imageProperties() call below, which copies it into the dictionary.
    metadata_ = std::move(metadata);

    const std::vector<std::string> types = saveTypes();
    const auto found = std::find(types.begin(), types.end(), type);
    // A type that is not offered, such as one of the excluded ones, turns into TIFF.
    type_ = found != types.end() ? std::string(type) : std::string(kImageTypeTIFF);

    popUpButton_->removeAllItems();
    for (const std::string& title : readableSaveTypes())
        popUpButton_->addItemWithTitle(title);
    const auto selected = std::find(types.begin(), types.end(), type_);
    popUpButton_->selectItemAtIndex(int(selected - types.begin()));
    typeDidChange(popUpButton_);

    qualitySlider_->setDoubleValue(imageProperties().number(kImageDestinationLossyCompressionQuality).value_or(
        kDefaultQuality));
    showQuality();

    compressionPopUpButton_->selectItemAtIndex(1);
    // Puts the default, LZW, into the dictionary in place of a compression the metadata may carry.
    compressionDidChange(compressionPopUpButton_);

    depthPopUpButton_->selectItemAtIndex(depth == 8 ? 0 : 1);
    // Kept apart from the depth list, which the user can change: for PNG, depth() needs the depth
    // the photo came with.
    deepPhoto_ = depth != 8;
}

void TKExportOptionsView::addViewToSavePanel(SavePanelRequest& panel)
{
    // Hands over the extensions of the type chosen so far. Later changes reach the panel through
    // limitOpenSavePanel, once the view is inside the dialog.
    panel.accessoryView = this;
    panel.allowedFileTypes = fileExtensionsForType(type_);
}

void TKExportOptionsView::typeDidChange(Control*)
{
    const std::vector<std::string> titles = readableSaveTypes();
    const std::vector<std::string> types = saveTypes();
    // Both lists come from saveTypes() in the same order, so the title's position is also the
    // type's position.
    const auto title = std::find(titles.begin(), titles.end(), popUpButton_->titleOfSelectedItem());
    // A title the list no longer holds keeps the type as it was.
    if (title != titles.end())
        type_ = types[std::size_t(title - titles.begin())];

    tabView_->selectTabViewItemAtIndex(tabForType(type_));
    limitOpenSavePanel(this, fileExtensionsForType(type_));
}

void TKExportOptionsView::qualityDidChange(Control*)
{
    imageProperties().set(kImageDestinationLossyCompressionQuality, qualitySlider_->doubleValue());
    showQuality();
}

void TKExportOptionsView::showQuality()
{
    qualityLabel_->setStringValue(qualityText(qualitySlider_->doubleValue()));
}

std::string TKExportOptionsView::qualityText(double quality)
{
    // Clamped before rounding, so 0.85 gives "85 %" and 1.2 gives "100 %".
    return std::to_string(std::lround(std::clamp(quality, 0.0, 1.0) * 100)) + " %";
}

void TKExportOptionsView::compressionDidChange(Control*)
{
    Dictionary& properties = imageProperties();
    // A local copy is changed and then put back, which keeps the other TIFF entries from the
    // metadata.
    Dictionary tiff = properties.dictionary(kImagePropertyTIFFDictionary);
    tiff.set(kImagePropertyTIFFCompression, compressionPopUpButton_->selectedTag());
    properties.set(kImagePropertyTIFFDictionary, std::move(tiff));
}

int TKExportOptionsView::depth() const
{
    // The list item counts only for TIFF: 16 bits chosen there does not carry over when the type
    // is changed to JPEG, which ends at the final 8.
    if (type_ == kImageTypeTIFF && depthPopUpButton_->indexOfSelectedItem() == 1)
        return 16;
    if (type_ == kImageTypeJPEG2000)
        return 16;
    // PNG holds 16 bits too: a deeper photo keeps them.
    if (type_ == kImageTypePNG && deepPhoto_)
        return 16;
    return 8;
}

Dictionary& TKExportOptionsView::imageProperties()
{
    // The copy leaves metadata_ as it was given. This runs only while imageProperties_ is empty,
    // so later calls keep the quality and compression set in between.
    if (!imageProperties_) {
        Dictionary properties = metadata_.value_or(Dictionary());
        // A "{TIFF}" entry that is not a dictionary is replaced by an empty one.
        properties.set(kImagePropertyTIFFDictionary, properties.dictionary(kImagePropertyTIFFDictionary));
        properties.set(kImageDestinationLossyCompressionQuality, kDefaultQuality);
        imageProperties_ = std::move(properties);
    }
    imageProperties_->set(kImagePropertyDepth, depth());
    return *imageProperties_;
}

std::vector<std::string> TKExportOptionsView::saveTypes()
{
    std::vector<std::string> types = ImageDestination::typeIdentifiers();
    std::erase_if(types, [](const std::string& type) {
        return std::find(kExcludedSaveTypes.begin(), kExcludedSaveTypes.end(), type) != kExcludedSaveTypes.end();
    });
    return types;
}

std::vector<std::string> TKExportOptionsView::readableSaveTypes()
{
    std::vector<std::string> titles;
    for (const std::string& type : saveTypes()) {
        const TypeNames* names = namesForType(type);
        titles.emplace_back(names ? names->title : std::string_view(type));
    }
    return titles;
}

std::string TKExportOptionsView::fileExtensionForType(std::string_view type)
{
    // front() needs at least one entry: every row of the table has an extension, and the fallback
    // for other types returns one string.
    return fileExtensionsForType(type).front();
}

std::vector<std::string> TKExportOptionsView::fileExtensionsForType(std::string_view type)
{
    const TypeNames* names = namesForType(type);
    // For a type outside the table the part after the last dot is used: "public.heic" gives
    // "heic". Without a dot, rfind gives npos, adding 1 wraps to 0, and the whole identifier is
    // taken.
    if (!names)
        return {std::string(type.substr(type.rfind('.') + 1))};
    std::vector<std::string> extensions;
    for (std::string_view extension : names->extensions)
        if (!extension.empty())
            extensions.emplace_back(extension);
    return extensions;
}
