#pragma once

// TextField hands out its editor inline, so QLineEdit must be complete first.
#include <QLineEdit>

#include "platform/appkit/TextField.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

// A read-only text whose link runs (the link attribute) can be clicked: the pointer is a
// pointing hand over them and a click opens the link. It keeps no layout: every query lays the
// current text out afresh. The view is flipped, so its coordinates are the layout's. Main
// thread only.
class TKHyperlinkTextField : public TextField
{
public:
    explicit TKHyperlinkTextField(const Rect& frame = Rect());

    // One rectangle of one link run.
    struct HyperlinkInfo
    {
        int location = 0;
        int length = 0;
        std::string url;
        Rect rect;
    };
    // Every rectangle of every link run, in text order; nullopt when the text holds no link.
    std::optional<std::vector<HyperlinkInfo>> hyperlinkInfos() const;

    void resetCursorRects() override;
    // Opens the link under the pointer; the text field's own handling does not run.
    void mouseUp(const Event& event) override;
    // The glyphs only: no border or background.
    void drawRect(const Rect& dirtyRect) override;

    // What opens a link (the desktop's handler unless replaced; tests replace it). Returns
    // the previous opener.
    using UrlOpener = std::function<void(const std::string& url)>;
    static UrlOpener setUrlOpener(UrlOpener opener);
};
