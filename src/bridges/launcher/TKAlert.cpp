#include "bridges/launcher/TKAlert.h"

#include <QDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScreen>

#include <algorithm>
#include <memory>
#include <unistd.h>

namespace {

constexpr int kContentWidth = 450;
constexpr int kContentHeight = 140;
constexpr int kMargin = 20;
constexpr int kEmptyIconSide = 50;
constexpr int kButtonGap = 12; // between the text and the button of a grown window
constexpr qsizetype kMaxListingLine = 4096;

QString deletingLastPathComponent(const QString& path)
{
    if (path == QLatin1String("/"))
        return path;
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    const int slash = trimmed.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return {};
    if (slash == 0)
        return QStringLiteral("/");
    return trimmed.left(slash);
}

// Layout rectangles are given from the bottom-left corner of a content `contentHeight` high; Qt
// counts from the top.
QRect flipped(int contentHeight, int x, int y, int width, int height)
{
    return QRect(x, contentHeight - y - height, width, height);
}

// The alert has nothing to decline: Escape and the window's close button answer as OK does.
class AlertWindow : public QDialog
{
public:
    using QDialog::QDialog;
    void reject() override { accept(); }
};

QLabel* makeText(QWidget* parent, const QString& text, int pointSize, bool bold)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPointSize(pointSize);
    font.setBold(bold);
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    label->adjustSize();
    return label;
}

} // namespace

QString TKAlert::appPathFromProcessListing(const QByteArray& output)
{
    const qsizetype lineFeed = output.indexOf('\n');
    if (lineFeed < 0)
        return {};
    // Untrusted text: every byte decodes to some character and nothing but the path uses it.
    QString path = QString::fromLatin1(output.left(lineFeed)).trimmed();
    if (path.contains(QChar(0)))
        return {};
    for (int i = 0; i < 3; ++i)
        path = deletingLastPathComponent(path);
    return path;
}

QString TKAlert::appPathForProcess(pid_t pid, const QString& psProgram)
{
    const QStringList arguments{"-p", QString::asprintf("%d", int(pid)), "-o", "comm="};
    qInfo("The arguments: %s", qPrintable(arguments.join(QLatin1Char(' '))));
    QProcess ps;
    ps.setProgram(psProgram);
    ps.setArguments(arguments);
    ps.setStandardInputFile(QProcess::nullDevice());
    ps.setStandardErrorFile(QProcess::nullDevice());
    ps.start();
    if (!ps.waitForStarted())
        return {};
    QByteArray collected;
    // Byte by byte up to the first line feed; the rest of the output is not wanted.
    for (;;) {
        if (ps.bytesAvailable() == 0 && !ps.waitForReadyRead(-1))
            break;
        char byte = 0;
        bool lineEnded = false;
        while (ps.getChar(&byte)) {
            collected.append(byte);
            if (byte == '\n') {
                lineEnded = true;
                break;
            }
        }
        // No path is this long: the output is not what was asked for.
        if (lineEnded || collected.size() > kMaxListingLine)
            break;
    }
    ps.closeReadChannel(QProcess::StandardOutput);
    if (collected.size() > kMaxListingLine)
        collected.clear();
    if (!ps.waitForFinished())
        ps.kill();
    return appPathFromProcessListing(collected);
}

QString TKAlert::appPath() const
{
    return appPathForProcess(::getppid());
}

QDialog* TKAlert::makeWindow()
{
    // A small alert: a title bar with a close button, no minimise or maximise.
    auto* window = new AlertWindow(
        nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    auto* button = new QPushButton(QStringLiteral("OK"), window);
    QFont buttonFont = button->font();
    buttonFont.setPointSize(13);
    button->setFont(buttonFont);
    button->adjustSize();
    button->setDefault(true);
    QObject::connect(button, &QPushButton::clicked, window, &QDialog::accept);

    const QString path = appPath();
    qInfo("Path: %s", qPrintable(path));
    QPixmap icon;
    if (!path.isEmpty() && QFileInfo::exists(path))
        icon = QFileIconProvider().icon(QFileInfo(path)).pixmap(32, 32);
    const QSize iconSize = icon.isNull() ? QSize(kEmptyIconSide, kEmptyIconSide) : icon.size();
    auto* iconView = new QLabel(window);
    iconView->setObjectName(QStringLiteral("icon"));
    if (!icon.isNull())
        iconView->setPixmap(icon);

    const int textX = iconSize.width() + 28;
    const int textWidth = kContentWidth - textX - kMargin;
    QLabel* titleText = makeText(window, title_, 13, true);
    titleText->setObjectName(QStringLiteral("title"));
    QLabel* messageText = makeText(window, message_, 11, false);
    messageText->setObjectName(QStringLiteral("message"));
    // A message longer than the line wraps, and the window grows to show all of it.
    if (messageText->width() > textWidth) {
        messageText->setWordWrap(true);
        messageText->resize(textWidth, messageText->heightForWidth(textWidth));
    }
    const int textHeight = kMargin + titleText->height() + 8 + messageText->height();
    const int height = std::max(kContentHeight, textHeight + kButtonGap + button->height() + kMargin);

    window->setFixedSize(kContentWidth, height);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        window->move(screen->geometry().center() - QPoint(kContentWidth / 2, height / 2));
    else
        window->move(-kContentWidth / 2, -height / 2);
    button->setGeometry(flipped(height, kContentWidth - kMargin - 80, kMargin, 80, button->height()));
    iconView->setGeometry(
        flipped(height, kMargin, height - kMargin - iconSize.height(), iconSize.width(), iconSize.height()));
    const int titleY = height - kMargin - titleText->height();
    titleText->setGeometry(flipped(height, textX, titleY, titleText->width(), titleText->height()));
    messageText->setGeometry(
        flipped(height, textX, titleY - messageText->height() - 8, messageText->width(), messageText->height()));
    return window;
}

void TKAlert::run()
{
    std::unique_ptr<QDialog> window(makeWindow());
    window->exec();
}
