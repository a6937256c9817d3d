/*
 * Checks how the scene graph backend is decided: what chooseSceneGraphBackend picks for a renderer
 * name, when softwareRenderRequested sees the person's wish, and that probeGlRenderer answers
 * without leaving a window. The first two run over fixed tables, while the last passes the
 * machine's real answer on to the same choice. An empty renderer name stands for no OpenGL.
 */
#include "core/render/gl_renderer_probe.h"
#include "core/render/scene_graph_backend.h"

#include <QGuiApplication>
#include <QTest>

class TestSceneGraphBackend : public QObject {
    Q_OBJECT
private slots:
    void choice_data();
    void choice();
    void request_data();
    void request();
    void probeAnswersWithoutAWindow();
};

void TestSceneGraphBackend::choice_data()
{
    QTest::addColumn<QString>("renderer");
    QTest::addColumn<bool>("requested");
    QTest::addColumn<bool>("software");
    QTest::addColumn<QString>("reasonPart");

    QTest::newRow("llvmpipe") << "llvmpipe (LLVM 15.0.6, 256 bits)" << false << true << "llvmpipe";
    QTest::newRow("softpipe") << "softpipe" << false << true << "in software";
    QTest::newRow("swrast") << "Gallium 0.4 on swrast" << false << true << "in software";
    QTest::newRow("classic software rasterizer") << "Software Rasterizer" << false << true << "in software";
    QTest::newRow("windows without a driver") << "GDI Generic" << false << true << "in software";
    QTest::newRow("no OpenGL") << "" << false << true << "no OpenGL";
    QTest::newRow("intel") << "Mesa Intel(R) UHD Graphics 620 (KBL GT2)" << false << false << "in hardware";
    // This hardware name contains "LLVM" as well, so looking for that word alone would wrongly
    // choose software; the match has to be on llvmpipe.
    QTest::newRow("amd") << "AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0)" << false << false
                         << "in hardware";
    QTest::newRow("nvidia") << "NVIDIA GeForce RTX 3060/PCIe/SSE2" << false << false << "NVIDIA";
    // The setting is looked at first: the reason has to name the settings even where the renderer
    // is hardware or, in the next row, empty.
    QTest::newRow("setting wins over hardware") << "NVIDIA GeForce RTX 3060/PCIe/SSE2" << true << true << "settings";
    QTest::newRow("setting without a probe") << "" << true << true << "settings";
}

void TestSceneGraphBackend::choice()
{
    QFETCH(QString, renderer);
    QFETCH(bool, requested);
    QFETCH(bool, software);
    QFETCH(QString, reasonPart);

    const BackendChoice choice = chooseSceneGraphBackend(renderer, requested);
    QCOMPARE(choice.backend == SceneGraphBackend::Software, software);
    QVERIFY2(choice.reason.contains(reasonPart), qPrintable(choice.reason));
}

void TestSceneGraphBackend::request_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("environment");
    QTest::addColumn<bool>("requested");

    QTest::newRow("nothing") << QStringList{"tessaro"} << QByteArray() << false;
    QTest::newRow("switch") << QStringList{"tessaro", "--software-render"} << QByteArray() << true;
    QTest::newRow("variable") << QStringList{"tessaro"} << QByteArray("1") << true;
    QTest::newRow("variable off") << QStringList{"tessaro"} << QByteArray("0") << false;
    // Only the bare switch counts. With a value attached it is a different argument, so "=no" does
    // not turn software rendering on.
    QTest::newRow("switch as a value") << QStringList{"tessaro", "--software-render=no"} << QByteArray() << false;
}

void TestSceneGraphBackend::request()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, environment);
    QFETCH(bool, requested);

    // A null array means the variable is not set at all, which is a different case from the row
    // that sets it to "0".
    if (environment.isNull())
        qunsetenv("TESSARO_SOFTWARE_RENDER");
    else
        qputenv("TESSARO_SOFTWARE_RENDER", environment);
    QCOMPARE(softwareRenderRequested(arguments), requested);
    qunsetenv("TESSARO_SOFTWARE_RENDER");
}

void TestSceneGraphBackend::probeAnswersWithoutAWindow()
{
    // Whatever the platform offers (none under the offscreen platform without a display),
    // the probe answers and leaves no window behind.
    const QString renderer = probeGlRenderer();
    QVERIFY(QGuiApplication::allWindows().isEmpty());
    const BackendChoice choice = chooseSceneGraphBackend(renderer, false);
    // The renderer depends on the machine, so the backend can be foretold only for an empty
    // answer.
    if (renderer.isEmpty())
        QCOMPARE(choice.backend, SceneGraphBackend::Software);
}

QTEST_MAIN(TestSceneGraphBackend)
#include "tst_scene_graph_backend.moc"
