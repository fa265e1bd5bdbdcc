#pragma once

#include "platform/graphics/Bitmap.h"

#include <QByteArray>
#include <cstdint>
#include <cstring>
#include <string>

// Small helpers shared by the file codecs: error reporting and bounds-checked reads of
// fields from untrusted bytes.
namespace codec {

inline void setError(std::string* error, const std::string& message)
{
    if (error)
        *error = message;
}

// Whether every pixel of an integer bitmap is neutral (red, green and blue alike): a grey file
// can then hold it.
inline bool isNeutral(const Bitmap& bitmap)
{
    if (bitmap.isFloat())
        return false;
    const int bytes = bitmap.format().bytesPerComponent();
    const int red = bitmap.format().redIndex() * bytes;
    const int stride = bitmap.bytesPerPixel();
    for (int y = 0; y < bitmap.height(); ++y) {
        const std::uint8_t* p = bitmap.row(y) + red;
        for (int x = 0; x < bitmap.width(); ++x, p += stride)
            if (std::memcmp(p, p + bytes, std::size_t(bytes)) != 0 || std::memcmp(p, p + 2 * bytes, std::size_t(bytes)) != 0)
                return false;
    }
    return true;
}

// The grey samples of row y of a neutral integer bitmap: its red component, then alpha when it has one.
inline void grayRow(const Bitmap& bitmap, int y, std::uint8_t* out)
{
    const int bytes = bitmap.format().bytesPerComponent();
    const int red = bitmap.format().redIndex() * bytes;
    const int alpha = bitmap.format().alphaIndex() * bytes;
    const int stride = bitmap.bytesPerPixel();
    const std::uint8_t* p = bitmap.row(y);
    for (int x = 0; x < bitmap.width(); ++x, p += stride) {
        std::memcpy(out, p + red, std::size_t(bytes));
        out += bytes;
        if (alpha >= 0) {
            std::memcpy(out, p + alpha, std::size_t(bytes));
            out += bytes;
        }
    }
}

inline void putBE32(QByteArray& out, std::uint32_t value)
{
    for (int i = 3; i >= 0; --i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

// A read cursor over file bytes, big- or little-endian. Reading past the end never touches memory outside the
// data: it marks the cursor as overrun and answers 0, so a parser checks ok() once after a
// group of fields.
class ByteReader
{
public:
    explicit ByteReader(const QByteArray& data, qint64 position = 0, bool bigEndian = true)
        : data_(reinterpret_cast<const std::uint8_t*>(data.constData())), size_(data.size()), position_(position),
          bigEndian_(bigEndian)
    {
        overrun_ = position < 0 || position > size_;
    }

    bool ok() const { return !overrun_; }
    qint64 position() const { return position_; }
    qint64 remaining() const { return overrun_ ? 0 : size_ - position_; }
    const std::uint8_t* current() const { return data_ + position_; }

    std::uint64_t read(int bytes)
    {
        if (overrun_ || remaining() < bytes) {
            overrun_ = true;
            return 0;
        }
        std::uint64_t value = 0;
        for (int i = 0; i < bytes; ++i)
            value = value << 8 | data_[position_ + (bigEndian_ ? i : bytes - 1 - i)];
        position_ += bytes;
        return value;
    }
    std::uint8_t u8() { return std::uint8_t(read(1)); }
    std::uint16_t u16() { return std::uint16_t(read(2)); }
    std::uint32_t u32() { return std::uint32_t(read(4)); }
    std::uint64_t u64() { return read(8); }
    std::int32_t i32() { return std::int32_t(u32()); }
    // A zero-terminated string of at most maxLength characters; an overrun without the zero.
    std::string text(int maxLength)
    {
        std::string value;
        while (!overrun_) {
            const std::uint8_t c = u8();
            if (c == 0)
                return value;
            if (int(value.size()) == maxLength)
                overrun_ = true;
            else
                value.push_back(char(c));
        }
        return value;
    }

    // Moves forward by count bytes; past the end marks the cursor as overrun.
    void skip(std::uint64_t count)
    {
        if (overrun_ || count > std::uint64_t(remaining()))
            overrun_ = true;
        else
            position_ += qint64(count);
    }
    void seek(qint64 position)
    {
        if (position < 0 || position > size_)
            overrun_ = true;
        else
            position_ = position;
    }

private:
    const std::uint8_t* data_;
    qint64 size_;
    qint64 position_;
    bool bigEndian_;
    bool overrun_ = false;
};

} // namespace codec
