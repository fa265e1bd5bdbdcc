#pragma once

// One pixel of a colour image: red, green, blue bytes.
struct rgb
{
    unsigned char r;
    unsigned char g;
    unsigned char b;

    friend bool operator==(const rgb&, const rgb&) = default;
};
