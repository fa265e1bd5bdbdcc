#pragma once

#include "engine/bridge/ImageProcessorDelegate.h"
#include "platform/coreimage/Image.h"
#include "platform/foundation/Dictionary.h"
#include "platform/graphics/AppImage.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Pasteboard;
class TKImageView;
class View;

// The tool panel's histogram view; the canvas hands it the adjusted working image.
class PaintCanvasHistogram
{
public:
    virtual ~PaintCanvasHistogram() = default;
    virtual void setCIImage(const ci::Image& image) = 0;
};

// The tool panel's services the paint canvas calls, reached through its owner's drawingToolbar().
class PaintCanvasToolPanel
{
public:
    virtual ~PaintCanvasToolPanel() = default;

    // "%@%d": method name and precision tag; empty when no method button is on.
    virtual QString selectedMethodName() const = 0;
    virtual void setSelectedButton() = 0;
    virtual void setEraseQuality() = 0;
    virtual void resetButtonClick() = 0;
    virtual void setBrushSize(double size) = 0;
    // The panel's own view, which a polygonal lasso's cursor covers too; none by default.
    virtual View* view() { return nullptr; }
};

// What the paint canvas asks of the editor window controller that makes it. The owner is the
// erase bridge's progress delegate, hence updateProgress().
class CIMicroPaintViewOwner : public ImageProcessorDelegate
{
public:
    ~CIMicroPaintViewOwner() override = default;

    virtual PaintCanvasToolPanel* drawingToolbar() = 0;
    virtual View* contentView() = 0;

    virtual bool progressIsActive() const = 0;
    virtual void startProgress() = 0;
    virtual void stopProgress() = 0;
    virtual void startSmallProgress() = 0;
    virtual void stopSmallProgress() = 0;
    virtual void setContinueAfterApplyingBlock(std::function<void()> block) = 0;
    virtual void applyEraseWithMethod(int method) = 0;
    virtual void setImageAnimated(const std::shared_ptr<AppImage>& image, bool animated) = 0;
    // Callouts with "backgroundViewFrame", "helpText", "lineViewFrame" and "moreInfoLink".
    virtual void fastHelpClick(const std::vector<Dictionary>& callouts) = 0;
    // Undo target of every mask change: hands the mask back to the current canvas.
    virtual void applyMask(const ci::Image& mask) = 0;
    virtual bool validateMoveButton() = 0;
    // Application-modal alert with one button; texts already localised.
    virtual void showAlert(const QString& title, const QString& informativeText, const QString& button) = 0;

    // The crop and rotate canvas, which ignores the pointer while a polygonal lasso is open;
    // none by default.
    virtual TKImageView* responderView() { return nullptr; }
    // The bar above the canvas, which a polygonal lasso's cursor covers too; none by default.
    virtual View* topBarView() { return nullptr; }
    // Whether what the pasteboard holds (a dragged file, say) can be opened; none: the owner
    // does not take drops.
    virtual std::optional<bool> canReadDataFromPasteboard(const Pasteboard&) { return std::nullopt; }
    // Opens what the pasteboard holds; none: the owner does not open pasteboards.
    virtual std::optional<bool> readDataFromPasteboard(const Pasteboard&) { return std::nullopt; }
};
