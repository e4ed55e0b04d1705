#include "app/uilanguage.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace Qel3 {

QStringList installChineseInterface()
{
    // The web engine takes its interface language (menus, error pages) from the default
    // locale when it starts.
    const QLocale chinese(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
    QLocale::setDefault(chinese);

    QStringList missing;
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const QString &catalogue : {QStringLiteral("qtbase"), QStringLiteral("qtwebengine")}) {
        auto *translator = new QTranslator(QCoreApplication::instance());
        if (translator->load(chinese, catalogue, QStringLiteral("_"), folder)
            && QCoreApplication::installTranslator(translator)) {
            continue;
        }
        delete translator;
        missing.append(catalogue);
    }
    return missing;
}

} // namespace Qel3
