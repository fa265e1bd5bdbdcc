#pragma once

#include <QByteArray>
#include <QImage>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QMimeData;

inline constexpr std::string_view PasteboardTypeString = "public.utf8-plain-text";
inline constexpr std::string_view PasteboardTypeFileNames = "filenames";
inline constexpr std::string_view PasteboardTypeTIFF = "public.tiff";
inline constexpr std::string_view PasteboardTypePNG = "public.png";
inline constexpr std::string_view PasteboardTypeURL = "public.url";

// Typed data to copy, paste and drag: the general pasteboard over the system clipboard, or a
// pasteboard over the data of one drag. Types are the system's type names; Qt MIME types
// appear only inside (text/plain, text/uri-list, image/tiff, image/png; others under
// "application/x-kelvane-<type>").
class Pasteboard
{
public:
    // The clipboard.
    static Pasteboard& generalPasteboard();
    // A pasteboard of its own (drag sources fill one), empty.
    Pasteboard();
    // Reads (and writes) the data of a drag; `data` must outlive the pasteboard.
    explicit Pasteboard(const QMimeData* data);
    ~Pasteboard();
    Pasteboard(const Pasteboard&) = delete;
    Pasteboard& operator=(const Pasteboard&) = delete;

    // Grows with every clearContents.
    int changeCount() const { return changeCount_; }
    void clearContents();

    std::vector<std::string> types() const;
    std::optional<std::string> availableTypeFromArray(const std::vector<std::string>& types) const;

    bool setData(const QByteArray& data, std::string_view type);
    bool setString(const std::string& text, std::string_view type = PasteboardTypeString);
    bool setFileNames(const std::vector<std::string>& paths);
    // Writes the image as TIFF and PNG data.
    bool writeImage(const QImage& image);

    std::optional<QByteArray> dataForType(std::string_view type) const;
    std::optional<std::string> stringForType(std::string_view type = PasteboardTypeString) const;
    std::vector<std::string> fileNames() const;
    // An image from image data of any readable type, or a null image.
    QImage readImage() const;
    bool canReadImage() const;

    // A copy of the contents as MIME data (a drag hands it to Qt).
    std::unique_ptr<QMimeData> copyMimeData() const;

private:
    const QMimeData* read() const;
    QMimeData* write();
    void publish();

    bool general_ = false;
    const QMimeData* external_ = nullptr;
    std::unique_ptr<QMimeData> own_;
    int changeCount_ = 0;
};
