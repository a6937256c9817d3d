#include "config/app_startup.h"

#include <QApplication>
#include <QQuickStyle>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(TessaroPlugin)

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // Our components draw their own backgrounds; the Basic style draws the same under
    // every renderer.
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    return runApplication(app);
}
