#pragma once

#include "platform/foundation/Dictionary.h"

#include <optional>

class NGTextView;

// What a styled text view tells its owner. Not owned by the view.
class NGTextViewTextDelegate
{
public:
    virtual ~NGTextViewTextDelegate() = default;
    // After each accepted edit, and after rewrites of the text while the view resigns.
    virtual void textDidChangeInTextView(NGTextView*) {}
    // The slider parameters ("kMinValue", "kMaxValue", "kShowNegativeValue", "kDefValue") a
    // slider value box enforces; nullopt when the delegate supplies none.
    virtual std::optional<Dictionary> getParamsDictionaryForSlider() { return std::nullopt; }
};
