/*
 * Registers the bundled font files with Qt and keeps one family name for each of four roles.
 * Loading happens in the constructor, so the first call of instance() does it and needs a running
 * QGuiApplication. C++ and QML share that one object.
 */
#include "core/theme/app_fonts.h"

#include "core/utils/logging.h"

#include <QFontDatabase>
#include <QQmlEngine>

namespace {
// For "fira-code" and {400, 500} the first path is
// ":/assets/fonts/fira-code-latin-400-normal.ttf".
QStringList files(const QString& stem, std::initializer_list<int> weights)
{
    QStringList result;
    for (int w : weights)
        result << QStringLiteral(":/assets/fonts/%1-latin-%2-normal.ttf").arg(stem).arg(w);
    return result;
}
} // namespace

AppFonts::AppFonts()
    : _display(load(files(QStringLiteral("urbanist"), {500, 600, 700}), QStringLiteral("Urbanist"))),
      _body(load(files(QStringLiteral("dm-sans"), {400, 500, 600, 700}), QStringLiteral("DM Sans"))),
      _mono(load(files(QStringLiteral("fira-code"), {400, 500}), QStringLiteral("Fira Code"))),
      _icons(load(files(QStringLiteral("material-symbols-rounded"), {400}), QStringLiteral("Material Symbols Rounded")))
{
}

AppFonts& AppFonts::instance()
{
    static AppFonts* fonts = new AppFonts; // lives for the process, shared with QML
    return *fonts;
}

AppFonts* AppFonts::create(QQmlEngine*, QJSEngine*)
{
    // Otherwise the QML engine would own the singleton and delete it, leaving instance() with a
    // dangling reference.
    QQmlEngine::setObjectOwnership(&instance(), QQmlEngine::CppOwnership);
    return &instance();
}

QString AppFonts::load(const QStringList& paths, const QString& fallback)
{
    QString family;
    for (const QString& path : paths) {
        const int id = QFontDatabase::addApplicationFont(path);
        const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
        if (families.isEmpty()) {
            qCWarning(lcUi).noquote() << "UI: font could not be loaded:" << path;
            continue;
        }
        // The first file that loads names the family; later weights are still registered.
        if (family.isEmpty())
            family = families.first();
    }
    return family.isEmpty() ? fallback : family;
}
