/*
 * Gives the running application its desktop file name, window icon and toolkit translation.
 * apply() does all three, taking the first preferred localization of the bundle as the language,
 * and builds on the other two methods, which can also be called alone.
 */
#include "app/DesktopIntegration.h"

#include "bridges/KelvaneIdentity.h"
#include "platform/foundation/Bundle.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

void DesktopIntegration::apply()
{
    QGuiApplication::setDesktopFileName(QString::fromLatin1(KelvaneIdentity::kBundleIdentifier));
    QApplication::setWindowIcon(applicationIcon());
    const QStringList localizations = Bundle::mainBundle().preferredLocalizations();
    if (!localizations.isEmpty())
        installToolkitTranslations(localizations.first());
}

QIcon DesktopIntegration::applicationIcon()
{
    // Both sizes go into one icon, from which Qt picks by the size needed. A missing file is
    // skipped.
    QIcon fallback;
    for (const QString& name : {QStringLiteral("images/app_icon"), QStringLiteral("images/app_icon@2x")}) {
        const QString path = Bundle::mainBundle().pathForResource(name, QStringLiteral("png"));
        if (!path.isEmpty())
            fallback.addFile(path);
    }
    return QIcon::fromTheme(QString::fromLatin1(KelvaneIdentity::kBundleIdentifier), fallback);
}

QTranslator* DesktopIntegration::installToolkitTranslations(const QString& localization)
{
    // The application must exist because it becomes the translator's parent.
    if (localization.isEmpty() || localization == Bundle::developmentLocalization() || !QCoreApplication::instance())
        return nullptr;
    // "qt_<lang>" gathers the toolkit's modules (base: dialogs; print support and the rest).
    auto* translator = new QTranslator(QCoreApplication::instance());
    // A translator that fails to load is deleted at once, so nothing half set up stays with the
    // application.
    if (!translator->load(QStringLiteral("qt_") + localization, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return nullptr;
    }
    QCoreApplication::installTranslator(translator);
    return translator;
}
