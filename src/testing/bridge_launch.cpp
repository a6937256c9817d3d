/*
 * Reads the bridge's switch from the command line and, when it is there, hands the caller a
 * listening bridge and the opener it records through.
 */
#include "testing/bridge_launch.h"

#include "testing/bridge_log.h"
#include "testing/recording_url_opener.h"
#include "testing/test_bridge.h"

bool startTestBridgeIfAsked(const QStringList& arguments, std::unique_ptr<TestBridge>* bridge,
                            std::unique_ptr<UrlOpener>* opener)
{
    const qsizetype flag = arguments.indexOf(QStringLiteral("--test-bridge"));
    if (flag < 0)
        return true;
    // A switch at the end of the line yields an empty path here, refused like a following option.
    const QString path = arguments.value(flag + 1);
    if (path.isEmpty() || path.startsWith(QLatin1Char('-'))) {
        qCCritical(lcBridge) << "Bridge: --test-bridge needs the path of its socket";
        return false;
    }
    auto recorder = std::make_unique<RecordingUrlOpener>();
    *bridge = std::make_unique<TestBridge>(*recorder);
    *opener = std::move(recorder);
    QString error;
    if (!(*bridge)->listen(path, &error)) {
        qCCritical(lcBridge).noquote() << "Bridge: cannot listen," << error;
        // The caller is left with no half-started bridge.
        bridge->reset();
        return false;
    }
    return true;
}
