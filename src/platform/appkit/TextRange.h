#pragma once

// A range of UTF-16 units, as the system's strings count.
struct TextRange
{
    int location = 0;
    int length = 0;
    friend bool operator==(const TextRange&, const TextRange&) = default;
};
