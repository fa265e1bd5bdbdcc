/*
 * Static helpers that answer questions about folders, versions, screens and launch arguments, show
 * the shared alert, check typed text and write the JPEG used for sharing. Most are short queries
 * that keep nothing between calls; the exception is one mutex-guarded record of test overrides,
 * which the version and screen queries consult first. Link opening reports its failures through
 * the alert, and the help lookup depends on the selected toolbar tab. The JPEG export is the
 * longest path: it prepares the folder, fetches the bitmap, claims a free file name, encodes over
 * it and removes the claim if encoding fails.
 */
#include "kit/ServiceUtils.h"

#include "kit/EditorServices.h"
#include "platform/appkit/PanelService.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DesktopHandOff.h"
#include "platform/foundation/FileLocations.h"
#include "platform/foundation/PropertyList.h"
#include "platform/graphics/AppImage.h"
#include "platform/graphics/ImageDestination.h"
#include "platform/graphics/ImagePropertyKeys.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QWindow>
#include <algorithm>
#include <climits>
#include <mutex>

namespace {

const QString kModernSystemVersion = QStringLiteral("10.8.5");
const QString kSharingPhotosFolder = QStringLiteral("SharingPhotos");
const QString kExportedImageBaseName = QStringLiteral("KelvaneExportedImage");
const QString kExportedImageExtension = QStringLiteral("jpg");
const QString kPluginModeArgument = QStringLiteral("-TKPluginMode");
const QString kPhotoshopPluginOwnerArgument = QStringLiteral("-TKPhotoshopPluginOwner");
const QString kAsciiLettersAndDigits = QStringLiteral("qwertyuiopasdfghjklzxcvbnmQWERTYUIOPASDFGHJKLZXCVBNM0123456789");

// The mutex guards both values; readers copy what they need while holding it. An empty string or
// an empty function means that no override is set.
struct Overrides
{
    std::mutex mutex;
    QString systemVersion;
    std::function<ServiceUtils::ScreenScaleFactors()> screenScales;
};

Overrides& overrides()
{
    // Built on first use, which C++ makes thread-safe, so it does not depend on the initialization
    // order of other statics.
    static Overrides o;
    return o;
}

// The integer at the start of a version component: optional blanks and sign, then digits;
// saturating, 0 when there are none.
int leadingInteger(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    long long value = 0;
    // The cap is applied after each digit, so a long run of digits cannot overflow. It is one
    // above INT_MAX, because that magnitude is needed to reach INT_MIN once negated; a positive
    // value is cut back to INT_MAX below. "8beta" gives 8, since reading stops at the first
    // non-digit.
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
        value = std::min<long long>(value * 10 + (text[i].unicode() - u'0'), 1ll + INT_MAX);
    if (negative)
        return int(std::max<long long>(-value, INT_MIN));
    return int(std::min<long long>(value, INT_MAX));
}

QStringList launchArguments()
{
    // A list supplied by the services wins even when it is empty; the process's own arguments are
    // then not looked at.
    if (auto arguments = EditorServices::shared()->pluginModeArguments())
        return *arguments;
    // Before the application object exists there are no arguments to read, so both plug-in
    // questions answer false.
    return QCoreApplication::instance() ? QCoreApplication::arguments() : QStringList{};
}

ServiceUtils::ScreenScaleFactors screenScaleFactors()
{
    // The function is copied under the lock and called after its release. The mutex is not
    // recursive, so a source that installed another override while the lock was held would
    // deadlock.
    std::function<ServiceUtils::ScreenScaleFactors()> source;
    {
        std::lock_guard lock(overrides().mutex);
        source = overrides().screenScales;
    }
    if (source)
        return source();
    ServiceUtils::ScreenScaleFactors factors;
    // Screens can be queried only under a GUI application. With a plain core application, or none,
    // both factors stay unset and the retina questions answer false.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return factors;
    const auto screens = QGuiApplication::screens();
    if (screens.isEmpty())
        return factors;
    factors.firstScreen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->devicePixelRatio()
                                                           : screens.first()->devicePixelRatio();
    // No focus window means that no window of this application is active; the main screen then
    // takes the first screen's factor.
    QScreen* main = QGuiApplication::focusWindow() ? QGuiApplication::focusWindow()->screen() : nullptr;
    factors.mainScreen = main ? main->devicePixelRatio() : factors.firstScreen;
    return factors;
}

bool startsWithWhitespace(const QString& string)
{
    return !string.isEmpty() && string.front().isSpace();
}

bool onlyCharactersOf(const QString& string, const QString& allowed)
{
    // An empty string passes, because all_of is true for an empty range.
    return std::all_of(string.begin(), string.end(), [&](QChar c) { return allowed.contains(c); });
}

ServiceUtils::Error writeError(const QString& description)
{
    // The status the system's file writers answer for an I/O failure.
    return {QStringLiteral("NSOSStatusErrorDomain"), -36, description};
}

} // namespace

// --- Folders and names ----------------------------------------------------------------------

QString ServiceUtils::applicationCashesDirrectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
}

QString ServiceUtils::appDocumentsDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString ServiceUtils::appLibraryDir()
{
    return FileLocations::applicationSupportDirectory();
}

QString ServiceUtils::sharingPhotosDirectory()
{
    const QString caches = FileLocations::cachesDirectory();
    // An empty cache path is passed on as empty rather than becoming "/SharingPhotos" at the file
    // system root; the export then reports it as a folder error.
    return caches.isEmpty() ? QString() : caches + u'/' + kSharingPhotosFolder;
}

QString ServiceUtils::getApplicationName()
{
    return QStringLiteral("KelvanePRO");
}

QString ServiceUtils::currentLocalization()
{
    const QStringList preferred = Bundle::mainBundle().preferredLocalizations();
    return preferred.isEmpty() ? QStringLiteral("en") : preferred.first();
}

// --- System and screen ----------------------------------------------------------------------

QString ServiceUtils::systemVersion()
{
    // The lock is held until the returned copy has been made, so a concurrent override cannot
    // change the string midway.
    std::lock_guard lock(overrides().mutex);
    return overrides().systemVersion.isEmpty() ? kModernSystemVersion : overrides().systemVersion;
}

int ServiceUtils::currentVersionCompare(const QString& version)
{
    if (version.isEmpty())
        return 0;
    const QStringList given = version.split(u'.');
    const QStringList running = systemVersion().split(u'.');
    // Components beyond the shorter version are ignored: against "10.8.5", both "10" and "10.8"
    // compare equal. The others are compared as numbers from the left, so "10.10" gives 1 because
    // 10 is greater than 8, and "10.7.9" gives -1 at the second component.
    const qsizetype count = std::min(given.size(), running.size());
    for (qsizetype i = 0; i < count; ++i) {
        const int a = leadingInteger(given[i]);
        const int b = leadingInteger(running[i]);
        if (a != b)
            return a < b ? -1 : 1;
    }
    return 0;
}

bool ServiceUtils::isRetina()
{
    const auto factor = screenScaleFactors().mainScreen;
    // An unknown factor counts as not retina, and so does exactly 1.0; a fractional factor such as
    // 1.25 counts as retina.
    return factor && *factor > 1.0;
}

bool ServiceUtils::parentScreenIsRetina()
{
    const auto factor = screenScaleFactors().firstScreen;
    return factor && *factor > 1.0;
}

// --- Plug-in mode ---------------------------------------------------------------------------

bool ServiceUtils::isPluginMode()
{
    return launchArguments().contains(kPluginModeArgument);
}

bool ServiceUtils::isPhotoshopPluginOwner()
{
    return launchArguments().contains(kPhotoshopPluginOwnerArgument);
}

// --- User interface and input ---------------------------------------------------------------

void ServiceUtils::displayDropdownAlertViewWithMessage(const QString& key)
{
    displayDropdownAlertViewWithMessageInformativeText(key, QString());
}

void ServiceUtils::displayDropdownAlertViewWithMessageInformativeText(const QString& key, const QString& informative)
{
    const Bundle& bundle = Bundle::mainBundle();
    AlertRequest alert;
    alert.messageText = bundle.localizedString(key).toStdString();
    alert.informativeText = informative.toStdString();
    alert.buttons = {bundle.localizedString(QStringLiteral("Ok")).toStdString()};
    // Without a window the panel service makes the alert application-modal.
    PanelService::shared().beginAlertSheet(alert, EditorServices::shared()->currentMainWindow(), {});
}

void ServiceUtils::openURL(const QUrl& url)
{
    // The display form leaves out any password in the address, so the alert does not show it. The
    // desktop program gets the fully encoded form instead.
    const QString address = url.toDisplayString();
    const QString scheme = url.scheme().toLower();
    const bool openable = url.isValid() && (((scheme == QLatin1String("https") || scheme == QLatin1String("http"))
                                             && !url.host().isEmpty())
                                            || scheme == QLatin1String("mailto") || url.isLocalFile());
    const QString message = QStringLiteral("kStringLinkNotOpenedAlertText");
    if (!openable) {
        const QString reason = Bundle::mainBundle().localizedString(QStringLiteral("Only web pages and mail addresses are opened."));
        displayDropdownAlertViewWithMessageInformativeText(message, reason + QStringLiteral("\n") + address);
        return;
    }
    // The callback captures the message and address by value, so it does not rely on this call's
    // locals still existing when the outcome arrives.
    DesktopHandOff::start(QStringLiteral("xdg-open"), {url.toString(QUrl::FullyEncoded)},
                          [message, address](const std::optional<QString>& failure) {
                              if (failure)
                                  displayDropdownAlertViewWithMessageInformativeText(message, *failure + QStringLiteral("\n") + address);
                          });
}

unsigned long ServiceUtils::getSelectedDrawingToolbarIndex()
{
    return EditorServices::shared()->selectedDrawingToolbarTabIndex();
}

Value ServiceUtils::getHelpArray()
{
    const QString path = Bundle::mainBundle().pathForResource(QStringLiteral("HelpList"), QStringLiteral("plist"));
    if (path.isEmpty())
        return {};
    const auto list = PropertyList::readDictionaryFile(path);
    if (!list)
        return {};
    const auto tabs = list->array("Array");
    if (!tabs || tabs->empty())
        return {};
    // The empty list was ruled out above, so size() - 1 cannot wrap around. With two entries, tab
    // 2 is clamped to index 1.
    const std::size_t index = std::min<std::size_t>(getSelectedDrawingToolbarIndex(), tabs->size() - 1);
    return (*tabs)[index];
}

bool ServiceUtils::isTextFieldStringValidForTextFieldType(const QString& string, long type)
{
    if (startsWithWhitespace(string))
        return false;
    // For types other than 2 only the first character matters: "my album" passes as type 1 but
    // fails as type 2 because of the space.
    return type != 2 || onlyCharactersOf(string, kAsciiLettersAndDigits);
}

bool ServiceUtils::isTextFieldStringValid(const QString& string)
{
    // The plain space is the only blank allowed, and not in first place: "ab 1" passes, while a
    // tab anywhere fails.
    return !startsWithWhitespace(string) && onlyCharactersOf(string, u' ' + kAsciiLettersAndDigits);
}

bool ServiceUtils::validateEmail(const QString& email)
{
    // Compiled once and reused. The anchoring makes the whole string match, so surrounding blanks
    // or an empty string fail. The last label must have two to four letters: an address ending in
    // ".info" passes, one ending in ".museum" does not.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral(R"([A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,4})")));
    return pattern.match(email).hasMatch();
}

// --- Files ----------------------------------------------------------------------------------

QString ServiceUtils::preparedImagePathToExportImageImageProperties(Error* error, const AppImage& image,
                                                                    const Dictionary& imageProperties)
{
    return preparedImagePathInFolderToExportImageImageProperties(sharingPhotosDirectory(), error, image,
                                                                 imageProperties);
}

QString ServiceUtils::preparedImagePathInFolderToExportImageImageProperties(const QString& folder, Error* error,
                                                                            const AppImage& image,
                                                                            const Dictionary& imageProperties)
{
    // mkpath also creates missing parent folders. A path that exists but is not a folder gets past
    // this test and fails later, when the file is created in it.
    if (folder.isEmpty() || (!QFileInfo::exists(folder) && !QDir().mkpath(folder))) {
        if (error)
            *error = {QStringLiteral("NSCocoaErrorDomain"), 512,
                      QStringLiteral("The folder \"%1\" could not be created.").arg(folder)};
        return {};
    }
    // Copies of the user's photos: the folder and its files are the user's alone.
    if (QFileInfo(folder).isDir() && !QFileInfo(folder).isSymLink())
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Fetched before a name is claimed, so an image without a bitmap leaves no empty file behind.
    const auto bitmap = image.bitmap();
    if (!bitmap)
        return {};

    // The name is claimed by creating the file exclusively, so that two uploads never write
    // the same file; the encoded image then replaces the empty file.
    QString path;
    // The first try has no number, the second is "KelvaneExportedImage 2.jpg", and so on until a
    // name is free or creation fails for another reason.
    for (long counter = 1;; ++counter) {
        const QString name = counter == 1
            ? kExportedImageBaseName + u'.' + kExportedImageExtension
            : QStringLiteral("%1 %2.%3").arg(kExportedImageBaseName).arg(counter).arg(kExportedImageExtension);
        path = folder + u'/' + name;
        // exists() follows links and is false for a dangling one, so links are tested separately
        // and their names count as taken.
        if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
            continue;
        QFile claim(path);
        // Made 0600 from the start; the encoded image keeps the mode of the file it replaces.
        if (claim.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            break;
        // The open failed. If the name exists now, another writer took it after the check above,
        // so the next number is tried. Otherwise the cause is the folder or disk, and trying
        // further names could loop forever.
        if (QFileInfo::exists(path))
            continue;
        if (error)
            *error = writeError(claim.errorString());
        return {};
    }

    std::string message;
    // The claim object went out of scope with the loop, which closed the empty file before the
    // encoder gets its path. Creation and finalizing share one message, so whichever fails
    // supplies the error text.
    auto destination = ImageDestination::createWithFile(path, kImageTypeJPEG, 1, &message);
    if (destination) {
        destination->addImage(bitmap, imageProperties);
        if (destination->finalize(&message))
            return path;
    }
    // Removes the claimed file, so that a failed export neither leaves a partial image nor uses up
    // the name.
    QFile::remove(path);
    if (error)
        *error = writeError(QString::fromStdString(message));
    return {};
}

// --- Tests ----------------------------------------------------------------------------------

void ServiceUtils::setSystemVersionForTesting(const QString& version)
{
    std::lock_guard lock(overrides().mutex);
    overrides().systemVersion = version;
}

void ServiceUtils::setScreenScaleFactorsSourceForTesting(std::function<ScreenScaleFactors()> source)
{
    // The lock covers only the replacement. A source already copied by a running query may still
    // be called once afterwards, so whatever it refers to must outlive that call.
    std::lock_guard lock(overrides().mutex);
    overrides().screenScales = std::move(source);
}
