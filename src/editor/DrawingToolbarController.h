#pragma once

#include "canvas/CIMicroPaintViewOwner.h"
#include "canvas/model/AdjustmentTable.h"
#include "canvas/model/PaintCanvasModel.h"
#include "canvas/model/PaintCanvasNotifications.h"
#include "editor/DrawingToolbarControllerDelegate.h"
#include "editor/TKEraseHelpWindowController.h"
#include "kit/NGButtonController.h"
#include "kit/NGView.h"
#include "kit/Preferences.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

class Button;
class Control;
class Event;
class NGButton;
class NGTextView;
class TKAbstractButton;
class TKDisablingView;
class TKHistogramView;
class TKImageView;
class TKSlider;
class UndoManager;
class View;

// Posted by the editor window controller when the erase progress panel closes; the panel shows
// the committed erase method again.
inline constexpr std::string_view kValidateMethodButtons = "kValidateMethodButtons";

// The retouch values the panel starts from and goes back to after Apply and Reset: the resource
// "DrawingToolbarRetouchDefaultValues.plist", read once. A missing or damaged resource, a key
// missing from it or a value out of its slider's range is reported (logged once, with the
// reason) and the built-in value stands in, so Apply and Reset always work.
class RetouchDefaults
{
public:
    static const RetouchDefaults& shared();
    // Reads a resource; `problems` gets one line per fault found.
    static RetouchDefaults fromFile(const QString& path, QStringList* problems = nullptr);
    // The built-in values: the sliders' start positions.
    static RetouchDefaults builtIn();

    // The value of an in-mask adjustment, in the panel's field scale.
    double value(AdjustmentId id) const;
    // The resource's keys in the order the panel applies them.
    static const std::array<AdjustmentId, kInMaskAdjustmentCount>& resetOrder();

private:
    std::array<double, kInMaskAdjustmentCount> values_{};
};

// The tool panel: the column beside the canvas with the paint tool's controls, in three tabs
// chosen by the editor's mode buttons: 0 Drawing (mask brush and eraser, lasso, clone, hand,
// mask commands, brush size and presets, the Erase button with its methods and precisions,
// extra source images), 1 Adjust (thirteen whole-image sliders under a histogram, Reset) and
// 2 Retouch (brush, eraser and their sliders, seventeen sliders that act inside the mask, Reset
// and Apply).
//
// The panel never calls the paint canvas: every choice goes to its delegate (the editor window
// controller), which forwards it. The canvas reaches the panel through PaintCanvasToolPanel.
// Tab switches, tool choices, adjustment values, the committed erase method and precision are
// undo steps on the document's undo manager.
//
// Use: construct, setDelegate, setUndoManager, then view() (built on first use), placed by the
// owner. Main thread only.
class DrawingToolbarController : public QObject, public PaintCanvasToolPanel, public TKEraseHelpWindowControllerDelegate
{
public:
    // Tabs of the panel.
    enum Tab : unsigned long { DrawingTab = 0, AdjustTab = 1, RetouchTab = 2 };
    // Precision tags and the engine quality each gives.
    static constexpr int kPrecisionCount = 3;
    static double qualityForPrecisionTag(std::int64_t tag);
    // The erase methods' names, by method number.
    static const char* const kMethodNames[3];

    DrawingToolbarController();
    ~DrawingToolbarController() override;
    DrawingToolbarController(const DrawingToolbarController&) = delete;
    DrawingToolbarController& operator=(const DrawingToolbarController&) = delete;

    // Not owned; the panel must not outlive it, or it must be cleared first.
    DrawingToolbarControllerDelegate* delegate() const { return delegate_; }
    void setDelegate(DrawingToolbarControllerDelegate* delegate) { delegate_ = delegate; }
    // The document's undo manager; not owned (a destroyed one is dropped).
    UndoManager* undoManager() const;
    void setUndoManager(UndoManager* undoManager);
    // The paint canvas's document: the adjustment values the panel shows are the document's,
    // and the panel follows its changes (an undo among them). Its changes go through the
    // delegate. Without one the sliders show their start values.
    PaintCanvasModel* document() const { return document_.data(); }
    void setDocument(PaintCanvasModel* document);

    // The panel's view, built (and the panel set up) on the first call; kPanelWidth wide, its
    // controls pinned to the top. The owner places it and adds it to a superview; the panel
    // keeps owning it and takes it out of the superview when destroyed.
    NGView* view();
    bool isViewLoaded() const { return view_ != nullptr; }
    static constexpr double kPanelWidth = 263.0;
    static constexpr double kPanelMinimumHeight = 640.0;

    // ---- Tabs -------------------------------------------------------------------------------
    // The mode buttons of the editor: tab 0, 1 and 2; the sender (may be null) is turned on.
    void selectDrawingMode(Control* sender);
    void selectAdjustMode(Control* sender);
    void selectRetouchMode(Control* sender);
    // One undo step; selecting the current tab does nothing.
    void setSelectedModeIndex(unsigned long index);
    unsigned long selectedTabIndex() const { return selectedModeIndex_; }

    // ---- Tools ------------------------------------------------------------------------------
    void lassoButtonClick(Control* sender);
    void cloneButtonClick(Control* sender);
    void drawMaskButtonClick(Control* sender);
    void eraseMaskButtonClick(Control* sender);
    void freeLassoButtonClick(Control* sender);
    void poligonalLassoButtonClick(Control* sender);
    void movingImageButtonClick(Control* sender);
    // Each time the paint tool is entered: tells the delegate the clone choice again.
    void activateCloneIfNeaded();
    // Hand tool.
    bool moveImage() const { return moveImage_; }
    void setMoveImage(bool moveImage);
    // Re-applies the tool buttons' states and tells the delegate the brush and lasso state.
    void validateMove();
    // Brush to eraser and back ("x").
    void switchPaintErase();

    // ---- Mask commands ----------------------------------------------------------------------
    Button* showMaskButton() const { return showMaskButton_; }
    void showMaskButtonClick(Control* sender);
    void showHideMask();
    void invertMaskButtonClick(Control* sender);
    void clearMaskButtonClick(Control* sender);

    // Shortcuts: "/" show mask, "[" and "]" brush size, "x" brush or eraser.
    void keyDown(const Event& event);
    // Keys by the character the key types on the ASCII layout without modifiers.
    void keyDownWithCharacter(const QString& character);
    void helpButtonClick(Control* sender);
    // The chooser of erase tutorials, run modally; nothing in the application opens it yet.
    void runEraseHelpWindow();
    TKEraseHelpWindowController* eraseHelpWindowController() const { return eraseHelpWindowController_.get(); }
    // The chooser has closed: its modal run stops, the chosen tutorial is asked of the delegate,
    // and the chooser goes.
    void tkEraseHelpWindowControllerCloseFromModalRepresentationWithYouTubeWideo(
        TKEraseHelpWindowController* controller, bool modal, const std::optional<std::string>& videoName) override;

    // ---- Brush ------------------------------------------------------------------------------
    // Sends size, softness and opacity of the current brush.
    void validateAllBrushes();
    double currentBrushSize() const;
    double currentSoftness() const;
    double currentOpacity() const;
    // The slider currentBrushSize reads; null in tab 1.
    TKSlider* currentBrushSlider() const;
    void brushSliderValueChanged(Control* sender);
    void currentSizeSliderValueChanged(Control* sender);
    void softnessSliderValueChanged(Control* sender);
    void opacitySliderValueChanged(Control* sender);
    // The tab 0 brush takes the preset's size (its tag).
    void brushPresetClick(Control* sender);

    // ---- Adjust and retouch values ----------------------------------------------------------
    // A value in the slider's own scale (contrast mapped, 0.875 to 1.5; temperature 0.6 to 1.4,
    // not kelvin), read from the document.
    double adjustmentValue(AdjustmentId id) const;
    TKSlider* adjustmentSlider(AdjustmentId id) const { return adjustmentSliders_[std::size_t(id)]; }
    // The setter behind each slider: tells the delegate (temperature in kelvin), which changes
    // the document; a drag's first value makes the undo step, its later values continue it.
    void setAdjustment(AdjustmentId id, double value);
    // A slider's action: its position, read as the value it stands for.
    void adjustmentSliderValueChanged(AdjustmentId id, Control* sender);
#define KELVANE_PANEL_SETTER(Id, value, Value)                                                                         \
    void set##Id(double v)                                                                                             \
    {                                                                                                                  \
        setAdjustment(AdjustmentId::Id, v);                                                                            \
    }
    KELVANE_ADJUSTMENTS(KELVANE_PANEL_SETTER)
#undef KELVANE_PANEL_SETTER
    // Retouch values back to the defaults, as one undo group.
    void resetButtonRetouchClick(Control* sender = nullptr);
    // Commits the retouch through the delegate, then resets the values.
    void applyRetouchButtonClick(Control* sender);
    // Tab 2 Reset and Apply together.
    void setEnabledStateForRetouchApplyButtons(bool enabled);
    // Enabled exactly while retouch changes are pending.
    TKAbstractButton* applyRetouchButton() const { return applyRetouchButton_; }
    TKAbstractButton* resetRetouchButton() const { return resetButton2_; }
    TKAbstractButton* resetButton() const { return resetButton_; }
    // A retouch value differs from its default.
    bool isHaveRetouchSliderChanges() const;
    // Reset and Apply of tab 2 on exactly when values differ from the defaults and a mask exists.
    void validateRetouchApplyButtons();

    // ---- Erase ------------------------------------------------------------------------------
    void eraseButtonClick(Control* sender);
    void applyEraseButtonClick(Control* sender);
    void doErase();
    void eraseMethod1Click(Control* sender);
    void eraseMethod2Click(Control* sender);
    void eraseMethod3Click(Control* sender);
    void eraseQualityControlClicked(Control* sender);
    void eraseQualitySegmentClicked(std::int64_t tag);
    void eraseQualityValueChanged(Control* sender);
    double currentQualityValue() const;
    // Commits a method button (null: none) as one undo step.
    void setSelectedButton(Button* button);
    // Commits a precision tag as one undo step and stores it.
    void setEraseQuality(std::int64_t tag);
    // The method buttons show the committed method.
    void validateEraseButtons();
    // The Erase button acts only with something to erase: a selection, or results to choose
    // another method for.
    void setEraseButtonEnabled(bool enabled);
    bool isEraseButtonEnabled() const;
    void unselectEraseButtons(const Value& object);
    // Extra source images: n <= 0 hides the count.
    void setCountOfImagesForErase(long count);
    void addImageForErasingButtonClick(Control* sender);
    Button* addImageButton() const { return addImageButton_; }
    // The stored precision tag; nullopt when it is absent or not 0 to 2.
    static std::optional<std::int64_t> storedPrecisionTag();

    // "wormhole", "shapeshift" or "twister" with the precision tag ("shapeshift1"); empty when
    // no method button is on.
    QString selectedMethodName() const;
    // Commits the candidate method (after an erase result is on the canvas).
    void setSelectedButton();
    // Commits the selected precision (after an erase result is on the canvas).
    void setEraseQuality();

    // ---- PaintCanvasToolPanel ---------------------------------------------------------------
    // Adjust values back to neutral.
    void resetButtonClick() override;
    // Shows `size` on the current brush slider when it lies in its range.
    void setBrushSize(double size) override;

    // ---- Editor window controller -----------------------------------------------------------
    // Crop tool entered and left: the whole panel is greyed out and deaf, then back.
    void disable();
    void enable();
    void customizeAsPhotoshopPlugin() {}
    // The adjust tab's histogram; null until that tab has one.
    TKHistogramView* histogram() const { return histogram_; }
    // The crop and rotate canvas the panel drives; not owned.
    TKImageView* imageView() const;
    void setImageView(TKImageView* imageView);

    // ---- Controls (tab 0 unless said) -------------------------------------------------------
    // Tab-dependent: the current tab's brush and eraser (null in tab 1), the lasso kinds while
    // the lasso tool is on (else null).
    Button* drawMaskButton() const;
    Button* eraseMaskButton() const;
    Button* freeLassoButton() const;
    Button* poligonalLassoButton() const;
    Button* lassoButton() const { return lassoButton_; }
    Button* cloneButton() const { return cloneButton_; }
    TKSlider* brushSizeCloneSlider() const { return brushSizeCloneSlider_; }
    TKSlider* softnessCloneSlider() const { return softnessCloneSlider_; }
    TKSlider* opacityCloneSlider() const { return opacityCloneSlider_; }
    TKSlider* brushSizeRetouchSlider() const { return brushSizeRetouchSlider_; }
    TKSlider* softnessRetouchSlider() const { return softnessRetouchSlider_; }
    TKSlider* opacityRetouchSlider() const { return opacityRetouchSlider_; }
    Button* drawMaskRetouchButton() const { return drawMaskRetouchButton_; }
    Button* eraseMaskRetouchButton() const { return eraseMaskRetouchButton_; }
    // The brush presets of tab 0; each one's tag is its size.
    const std::vector<Button*>& brushPresetButtons() const { return brushPresetButtons_; }
    Button* helpButton() const { return helpButton_; }
    Button* invertMaskButton() const { return invertMaskButton_; }
    Button* clearMaskButton() const { return clearMaskButton_; }
    TKSlider* brushSizeSlider() const { return brushSizeSlider_; }
    TKSlider* currentSizeSlider() const { return currentSizeSlider_; }
    TKAbstractButton* eraseButton() const { return eraseButton_; }
    Button* eraseMethodButton(int method) const;
    NGButton* precisionButton(int tag) const;
    const NGButtonController& precisionButtonController() const { return precisionButtonController_; }
    // The committed method button and the candidate.
    Button* selectedButton() const { return selectedButton_; }
    Button* tempSelectedButton() const { return tempSelectedButton_; }
    std::int64_t previousSelectedSegment() const { return previousSelectedSegment_; }
    NGTextView* imagesCountTextView() const { return imagesCountTextView_; }
    TKDisablingView* backgroundView() const { return backgroundView_; }
    TKDisablingView* disablingView() const { return disablingView_; }
    // The remembered tool button (what undo of a tool choice clicks again).
    Button* tempButton() const { return tempButton_; }
    // The page of the inner tool tab view shown now (the chosen tool button's tag).
    int eraseCloneTabIndex() const { return eraseClonePage_; }

private:
    void loadView();
    void awakeFromNib();
    void buildDrawingTab(View* page);
    void buildClonePage(View* page);
    void buildAdjustTab(View* page);
    void buildRetouchTab(View* page);
    // A slider row at y (title left, slider right); the action reads it as `id`.
    TKSlider* makeAdjustmentSlider(View* page, double y, AdjustmentId id, const char* titleKey);
    TKSlider* makeSliderRow(View* page, double y, const char* titleKey);
    void setUpSliders();
    void registerObservers();

    // Tool buttons.
    void setButtonStateForEraseTab(Button* button);
    void validateEraseDrawMovingDelegate();
    struct ToolChoice
    {
        bool erasePartLive;
        bool pageInEveryTab;
        int mode;
        std::optional<TKSlider*> sizeSlider;
    };
    void registerToolUndo();
    void chooseTool(Control* sender, const ToolChoice& choice);
    void selectEraseClonePage(int page);
    void selectTabItem(unsigned long index);
    void toolButtonAction(Button* button);

    // Erase methods.
    void eraseMethodClick(Control* sender);
    bool validationForSelectedButton(Button* button);
    void validateButton(Button* button);
    void setTempSelectedButton(Button* button);
    void setToolTipsForEraseMethodButtons();
    int methodNumber(const Button* button) const;

    // Adjust and retouch tabs.
    void validateRetouchValues();
    bool retouchChangesPending() const;
    // Sends a value of `id` to the delegate, as the canvas takes it.
    void sendAdjustment(AdjustmentId id, double field, AdjustmentUndo undo);
    // The document moved a value: the slider shows it, and the Reset and Apply buttons follow.
    void documentDidChange(const PaintDocumentChange& change);
    void showAdjustment(AdjustmentId id);

    DrawingToolbarControllerDelegate* delegate_ = nullptr;
    std::unique_ptr<TKEraseHelpWindowController> eraseHelpWindowController_;
    QPointer<UndoManager> undoManager_;
    QPointer<NGView> view_;

    TKDisablingView* backgroundView_ = nullptr;
    TKDisablingView* disablingView_ = nullptr;
    // The three tabs' pages; one is shown.
    std::vector<View*> tabItems_;
    unsigned long selectedModeIndex_ = DrawingTab;
    Button* showMaskButton_ = nullptr;
    Button* helpButton_ = nullptr;
    Button* tempButton_ = nullptr;
    TKSlider* currentSizeSlider_ = nullptr;
    bool moveImage_ = false;

    // Tab 0. The inner pages: brush size, lasso kinds, clone brush.
    std::vector<View*> eraseClonePages_;
    int eraseClonePage_ = 0;
    Button* lassoButton_ = nullptr;
    Button* cloneButton_ = nullptr;
    Button* drawMaskButton_ = nullptr;
    Button* eraseMaskButton_ = nullptr;
    Button* freeLassoButton_ = nullptr;
    Button* poligonalLassoButton_ = nullptr;
    Button* movingImageButton_ = nullptr;
    Button* invertMaskButton_ = nullptr;
    Button* clearMaskButton_ = nullptr;
    TKSlider* brushSizeSlider_ = nullptr;
    TKSlider* brushSizeCloneSlider_ = nullptr;
    TKSlider* softnessCloneSlider_ = nullptr;
    TKSlider* opacityCloneSlider_ = nullptr;

    // Erase part of tab 0.
    TKAbstractButton* eraseButton_ = nullptr;
    Button* eraseMethod1Button_ = nullptr;
    Button* eraseMethod2Button_ = nullptr;
    Button* eraseMethod3Button_ = nullptr;
    Button* selectedButton_ = nullptr;
    Button* tempSelectedButton_ = nullptr;
    NGButton* normalErasePrecision_ = nullptr;
    NGButton* highErasePrecision_ = nullptr;
    NGButton* highestErasePrecision_ = nullptr;
    NGButtonController precisionButtonController_;
    std::int64_t previousSelectedSegment_ = -1;
    NGTextView* imagesCountTextView_ = nullptr;
    Button* addImageButton_ = nullptr;

    std::vector<Button*> brushPresetButtons_;

    // Tabs 1 and 2.
    QPointer<PaintCanvasModel> document_;
    std::array<TKSlider*, kAdjustmentCount> adjustmentSliders_{};
    TKAbstractButton* resetButton_ = nullptr;
    TKAbstractButton* resetButton2_ = nullptr;
    TKHistogramView* histogram_ = nullptr;
    Button* drawMaskRetouchButton_ = nullptr;
    Button* eraseMaskRetouchButton_ = nullptr;
    TKSlider* brushSizeRetouchSlider_ = nullptr;
    TKSlider* softnessRetouchSlider_ = nullptr;
    TKSlider* opacityRetouchSlider_ = nullptr;
    TKAbstractButton* applyRetouchButton_ = nullptr;

    QPointer<TKImageView> imageView_;
};
