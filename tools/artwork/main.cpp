/*
 * Command line front end of the artwork set. The first argument and the argument count pick one
 * mode, which either hands the work to the artwork functions or, for the contact sheet, renders
 * the images and lays them out here. A mode given the wrong number of arguments falls through to
 * the usage message. The exit code is 0 on success, 1 when the work fails and 2 for bad arguments.
 */
#include "Artwork.h"

#include <QGuiApplication>
#include <QPainter>
#include <QRegularExpression>
#include <QTextStream>
#include <cstdio>

namespace {

// Every image at 2x on a charcoal grid with its name, for looking the set over.
bool writeContactSheet(const QString& path, const QString& pattern)
{
    // The pattern may match anywhere in a name, and an empty one matches all names.
    const QRegularExpression match(pattern);
    std::vector<const artwork::ImageSpec*> specs;
    for (const artwork::ImageSpec& spec : artwork::manifest()) {
        if (match.match(spec.name).hasMatch())
            specs.push_back(&spec);
    }
    const int cell = 150;
    const int columns = 8;
    // Rounds up: 17 images give (17 + 7) / 8 = 3 rows. With no match this is 0, and the sheet
    // still gets one empty row.
    const int rows = int((specs.size() + columns - 1) / columns);
    QImage sheet(columns * cell, std::max(1, rows) * cell, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(0x2b, 0x2b, 0x2b));
    QPainter painter(&sheet);
    QFont font;
    font.setPixelSize(10);
    painter.setFont(font);
    for (size_t i = 0; i < specs.size(); ++i) {
        const QRect box(int(i % columns) * cell, int(i / columns) * cell, cell, cell);
        QImage image = artwork::renderImage(*specs[i], 2);
        const QString name = specs[i]->name;
        const qsizetype side = name.indexOf(QLatin1String("_left"));
        // The 5 is the length of "_left", so text after the side is kept: a_left_b looks up
        // a_center_b and a_right_b. If either is absent, the left piece is shown alone.
        const auto* center = side < 0 ? nullptr : artwork::findImage(QString(name).replace(side, 5, QStringLiteral("_center")));
        const auto* right = side < 0 ? nullptr : artwork::findImage(QString(name).replace(side, 5, QStringLiteral("_right")));
        if (center && right) {
            // A left piece shows its family put together.
            const bool vertical = center->size.height() == 1 && center->size.width() > 1;
            // The left piece is held in first because image is replaced by the joined picture
            // next.
            const QImage first = image, middle = artwork::renderImage(*center, 2), last = artwork::renderImage(*right, 2);
            const int length = 120;
            image = QImage(vertical ? QSize(first.width(), length) : QSize(length, first.height()), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter join(&image);
            if (vertical) {
                join.drawImage(0, 0, first);
                // The middle fills what the caps leave: with caps 16 pixels high, 120 - 32 = 88.
                join.drawImage(QRect(0, first.height(), middle.width(), length - first.height() - last.height()), middle);
                join.drawImage(0, length - last.height(), last);
            } else {
                join.drawImage(0, 0, first);
                join.drawImage(QRect(first.width(), 0, length - first.width() - last.width(), middle.height()), middle);
                join.drawImage(length - last.width(), 0, last);
            }
        }
        // Only shrinks, to fit 140 x 126: a 280 x 100 image becomes 140 x 50, while smaller ones
        // keep their size.
        if (image.width() > cell - 10 || image.height() > cell - 24)
            image = image.scaled(cell - 10, cell - 24, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        painter.fillRect(box.adjusted(2, 2, -2, -2), QColor(0x24, 0x24, 0x24));
        // Centres the image in the cell less its bottom 16 pixels, which are left for the name.
        painter.drawImage(box.left() + (cell - image.width()) / 2, box.top() + (cell - 16 - image.height()) / 2, image);
        painter.setPen(QColor(0xb4, 0xb4, 0xb4));
        painter.drawText(box.adjusted(4, 0, -4, -4), Qt::AlignBottom | Qt::AlignHCenter, specs[i]->name);
    }
    // Painting must be finished before the sheet is saved.
    painter.end();
    return sheet.save(path);
}

} // namespace

// kelvane-artwork FOLDER                  draws every bundle image into FOLDER
// kelvane-artwork --list                  prints the names and sizes in points, one a line
// kelvane-artwork --sheet FILE [PATTERN]   draws a contact sheet of the images (names matching PATTERN)
// kelvane-artwork --icons FOLDER NAME      draws the desktop's application icon NAME under FOLDER
int main(int argc, char** argv)
{
    // Without arguments this stays empty, and the count check further down prints the usage.
    const QString argument = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (argument == QLatin1String("--icons") && argc == 4) {
        QString error;
        if (!artwork::writeApplicationIcons(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        return 0;
    }
    if (argument == QLatin1String("--list") && argc == 2) {
        QTextStream out(stdout);
        for (const artwork::ImageSpec& spec : artwork::manifest())
            out << spec.name << ' ' << spec.size.width() << 'x' << spec.size.height() << '\n';
        return 0;
    }
    if (argument == QLatin1String("--sheet") && (argc == 3 || argc == 4)) {
        // Only this mode creates the application object, and it must exist before the sheet's font
        // and text are used.
        QGuiApplication application(argc, argv); // the labels need fonts
        return writeContactSheet(QString::fromLocal8Bit(argv[2]), argc == 4 ? QString::fromLocal8Bit(argv[3]) : QString()) ? 0 : 1;
    }
    // What remains is a single folder name. One starting with two dashes is taken for a mistyped
    // option and refused.
    if (argc != 2 || argument.startsWith(QLatin1String("--"))) {
        std::fprintf(stderr, "usage: %s FOLDER | --list | --sheet FILE [PATTERN] | --icons FOLDER NAME\n", argv[0]);
        return 2;
    }
    QString error;
    if (!artwork::writeImages(argument, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    return 0;
}
