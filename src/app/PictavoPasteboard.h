#pragma once

#include <optional>
#include <string>
#include <vector>

class Pasteboard;
class PictavoViewController;
struct PictavoState;

// Photos coming in through the pasteboard or a drop (a file list or image data) and the result
// going out to the pasteboard. Main thread only.
class PictavoPasteboard
{
public:
    PictavoPasteboard(PictavoViewController& controller, PictavoState& state);

    // What the start screen and both canvases take when dragged over them.
    static std::vector<std::string> readablePasteboardTypes();
    // The start screen's drop area and both canvases take drops from now on (again after the
    // paint canvas was made anew).
    static void registerDragDestinations(const PictavoState& state);

    // Image data (TIFF or PNG), or a file list whose first file has a readable extension (in
    // any case); never in plug-in mode, never a bare address.
    bool canReadDataFromPasteboard(const Pasteboard& pasteboard) const;
    // The same for the clipboard, asked of the system only after the clipboard changed (the
    // menus ask on every opening; each question is a round trip to the display server).
    bool canReadGeneralPasteboard();
    // Opens the first file of the list, or else the image data as a photo without a file.
    // Answers whether an open was started.
    bool readDataFromPasteboard(const Pasteboard& pasteboard);
    // The full-size result as TIFF and PNG data on the clipboard, rendered and encoded off the
    // main thread under the progress sheet (a copy asked for meanwhile is dropped).
    void copy();
    void paste();

private:
    PictavoViewController& controller_;
    const PictavoState& state_;
    std::optional<bool> generalReadable_;
    bool copying_ = false;
};
