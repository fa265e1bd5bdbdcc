#pragma once

#include "platform/appkit/View.h"
#include "platform/foundation/Dictionary.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class Control;
class TKAttributedTextField;
class TKPopUpButton;
class TKSlider;
class TKTabView;
struct SavePanelRequest;

// The save panel's accessory view: the file type, and for the types that have options the
// lossy quality (JPEG, JPEG 2000) or the TIFF compression and bit depth. After the panel closes
// the caller reads type() and then imageProperties() and writes the file with them; the view
// writes nothing itself. Made for one save; main thread only.
class TKExportOptionsView : public View
{
public:
    enum Tab { NoOptionsTab = 0, QualityTab = 1, TIFFOptionsTab = 2 };

    static constexpr double kDefaultQuality = 0.85;

    // A set-up view for the open image's properties (absent for an image without a file), its
    // current type identifier and bit depth: 8 selects 8 bits per component, anything else 16,
    // which PNG then keeps too.
    static std::unique_ptr<TKExportOptionsView> exportOptionsViewWithMetadata(std::optional<Dictionary> metadata,
                                                                              std::string_view saveType, int depth);

    explicit TKExportOptionsView(const Rect& frame = Rect(0, 0, 420, 102));
    ~TKExportOptionsView() override;

    void initializeWithMetadataTypeDepth(std::optional<Dictionary> metadata, std::string_view type, int depth);

    // Installs the view as the panel's accessory and limits the panel to the chosen type's
    // file extension.
    void addViewToSavePanel(SavePanelRequest& panel);

    void typeDidChange(Control* sender);
    void qualityDidChange(Control* sender);
    void compressionDidChange(Control* sender);

    const std::string& type() const { return type_; }
    // 16 for TIFF with the second depth item, for JPEG 2000 and for PNG of a photo deeper than
    // 8 bits; otherwise 8.
    int depth() const;
    // The destination properties: the metadata's keys, "{TIFF}" with the compression, the lossy
    // quality and the depth. Made on the first call; every call writes the current depth and
    // answers the same dictionary.
    Dictionary& imageProperties();

    // The type identifiers offered, in the writer's order, and their titles, index for index.
    static std::vector<std::string> saveTypes();
    static std::vector<std::string> readableSaveTypes();
    // The file-name extension (without the dot) written for a type identifier, and every
    // extension a file of the type may have, that one first.
    static std::string fileExtensionForType(std::string_view type);
    static std::vector<std::string> fileExtensionsForType(std::string_view type);

    TKPopUpButton* popUpButton() const { return popUpButton_; }
    TKTabView* tabView() const { return tabView_; }
    TKSlider* qualitySlider() const { return qualitySlider_; }
    // The quality as shown beside the slider: "85 %".
    TKAttributedTextField* qualityLabel() const { return qualityLabel_; }
    static std::string qualityText(double quality);
    TKPopUpButton* compressionPopUpButton() const { return compressionPopUpButton_; }
    TKPopUpButton* depthPopUpButton() const { return depthPopUpButton_; }
    const std::optional<Dictionary>& metadata() const { return metadata_; }

private:
    void buildSubviews();
    void showQuality();
    TKAttributedTextField* addLabel(View* parent, const Rect& frame, const char* key);
    Dictionary tiffDictionary();

    TKPopUpButton* popUpButton_ = nullptr;
    TKTabView* tabView_ = nullptr;
    TKSlider* qualitySlider_ = nullptr;
    TKAttributedTextField* qualityLabel_ = nullptr;
    TKPopUpButton* compressionPopUpButton_ = nullptr;
    TKPopUpButton* depthPopUpButton_ = nullptr;

    std::optional<Dictionary> metadata_;
    std::string type_;
    std::optional<Dictionary> imageProperties_;
    bool deepPhoto_ = false;
};
