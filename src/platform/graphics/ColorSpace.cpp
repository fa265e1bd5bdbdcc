/*
 * Reads the few ICC profile fields that name and classify a colour space, straight from the bytes
 * and without LittleCMS. fromICCProfile takes its name from iccProfileDescription, and isGray
 * relies on profileColorSpace whenever a profile is present. Malformed or short data gives an
 * empty string rather than an error, so callers fall back to a default.
 */
#include "platform/graphics/ColorSpace.h"

#include <QString>

namespace {

// Checks no bounds: the caller must have made sure that the four bytes from at lie inside b.
std::uint32_t readBE32(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return (std::uint32_t(b[at]) << 24) | (std::uint32_t(b[at + 1]) << 16) | (std::uint32_t(b[at + 2]) << 8)
        | std::uint32_t(b[at + 3]);
}

} // namespace

std::string ColorSpace::iccProfileDescription(const std::vector<std::uint8_t>& profile)
{
    if (profile.size() < 132)
        return {};
    const std::uint32_t tagCount = readBE32(profile, 128);
    // The table starts at byte 132 with 12 bytes an entry, so 10 tags need at least 252 bytes.
    if (tagCount > 1000 || 132 + std::size_t(tagCount) * 12 > profile.size())
        return {};
    for (std::uint32_t i = 0; i < tagCount; ++i) {
        const std::size_t entry = 132 + std::size_t(i) * 12;
        if (readBE32(profile, entry) != 0x64657363) // 'desc'
            continue;
        const std::size_t offset = readBE32(profile, entry + 4);
        const std::size_t size = readBE32(profile, entry + 8);
        // Subtracting from the profile size avoids a sum that could wrap; the 12 bytes cover the
        // count read at offset + 8.
        if (offset > profile.size() || size > profile.size() - offset || size < 12)
            return {};
        const std::uint32_t type = readBE32(profile, offset);
        if (type == 0x64657363) { // textDescriptionType: ASCII count then text
            const std::size_t count = readBE32(profile, offset + 8);
            if (count > size - 12)
                return {};
            std::string text(reinterpret_cast<const char*>(profile.data() + offset + 12), count);
            while (!text.empty() && text.back() == '\0')
                text.pop_back();
            return text;
        }
        if (type == 0x6D6C7563 && size >= 28) { // multiLocalizedUnicodeType: first record
            const std::size_t records = readBE32(profile, offset + 8);
            if (records == 0)
                return {};
            const std::size_t length = readBE32(profile, offset + 20);
            const std::size_t start = readBE32(profile, offset + 24);
            if (start > size || length > size - start)
                return {};
            std::u16string text;
            // Big-endian UTF-16 units; an odd last byte is dropped, so a length of 5 gives two
            // units.
            for (std::size_t k = 0; k + 1 < length; k += 2)
                text.push_back(char16_t((profile[offset + start + k] << 8) | profile[offset + start + k + 1]));
            return QString::fromStdU16String(text).toStdString();
        }
        return {};
    }
    return {};
}

ColorSpace ColorSpace::fromICCProfile(std::vector<std::uint8_t> profile)
{
    ColorSpace space;
    // Descriptions are often padded with spaces; the name is shown to the user.
    space.name = QString::fromStdString(iccProfileDescription(profile)).trimmed().toStdString();
    if (space.name.empty())
        space.name = "ICC";
    // Moved only now, because the description above is read from the same bytes.
    space.iccProfile = std::make_shared<const std::vector<std::uint8_t>>(std::move(profile));
    return space;
}

std::string ColorSpace::profileColorSpace() const
{
    if (!iccProfile || iccProfile->size() < 128)
        return {};
    return std::string(reinterpret_cast<const char*>(iccProfile->data()) + 16, 4);
}

bool ColorSpace::isGray() const
{
    return iccProfile ? profileColorSpace() == "GRAY" : name == "Gray";
}
