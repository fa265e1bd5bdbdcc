#include "Artwork.h"

#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

// kelvane-artwork FOLDER      draws every bundle image into FOLDER
// kelvane-artwork --list      prints the names, one a line
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER | --list\n", argv[0]);
        return 2;
    }
    const QString argument = QString::fromLocal8Bit(argv[1]);
    if (argument == QLatin1String("--list")) {
        QTextStream out(stdout);
        for (const artwork::ImageSpec& spec : artwork::manifest())
            out << spec.name << ' ' << spec.size.width() << 'x' << spec.size.height() << '\n';
        return 0;
    }
    QString error;
    if (!artwork::writeImages(argument, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    return 0;
}
