#pragma once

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

    virtual void resetButtonClick() = 0;
    virtual void setBrushSize(double size) = 0;
    // The panel's own view, which a polygonal lasso's cursor covers too; none by default.
    virtual View* view() { return nullptr; }
};

// What the paint canvas asks of the editor window controller that makes it. The erase runs in
// the canvas's document; the controller starts it and shows its progress and outcome.
class CIMicroPaintViewOwner
{
public:
    virtual ~CIMicroPaintViewOwner() = default;

    virtual PaintCanvasToolPanel* drawingToolbar() = 0;
    virtual View* contentView() = 0;

    virtual void startSmallProgress() = 0;
    virtual void stopSmallProgress() = 0;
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
