#pragma once

#include "platform/appkit/TextRange.h"

#include <optional>
#include <string>

class TextView;

class TextViewDelegate
{
public:
    virtual ~TextViewDelegate() = default;
    virtual void textDidBeginEditing(TextView*) {}
    virtual void textDidChange(TextView*) {}
    virtual void textDidEndEditing(TextView*) {}
    // Asked before the user's edit replaces `range` by `replacement`; nullopt when not answered.
    virtual std::optional<bool> textViewShouldChangeTextInRange(TextView*, TextRange, const std::string&)
    {
        return std::nullopt;
    }
};
