#include "config/app_startup.h"
#include "core/render/scene_graph_backend.h"

#include <QApplication>
#include <QQuickStyle>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(TessaroPlugin)

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // Before the first window: the backend cannot change once a window exists.
    selectSceneGraphBackend(QApplication::arguments());
    // Our components draw their own backgrounds; the Basic style draws the same under
    // every renderer.
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    return runApplication(app);
}
