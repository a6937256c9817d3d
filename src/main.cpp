#include "config/app_startup.h"
#include "core/render/scene_graph_backend.h"

#include <QApplication>
#include <QQuickStyle>

#ifdef TESSARO_TEST_BRIDGE
#include "core/utils/url_opener.h"
#include "testing/bridge_launch.h"
#include "testing/test_bridge.h"
#endif

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // Before the first window: the backend cannot change once a window exists.
    selectSceneGraphBackend(QApplication::arguments());
    // Our components draw their own backgrounds; the Basic style draws the same under
    // every renderer.
    QQuickStyle::setStyle(QStringLiteral("Basic"));
#ifdef TESSARO_TEST_BRIDGE
    std::unique_ptr<TestBridge> testBridge;
    std::unique_ptr<UrlOpener> recordingOpener;
    if (!startTestBridgeIfAsked(QCoreApplication::arguments(), &testBridge, &recordingOpener))
        return 1;
    return runApplication(app, std::move(recordingOpener));
#else
    return runApplication(app);
#endif
}
