/*
 * Decides how Qt Quick draws the windows and applies the decision. selectSceneGraphBackend() looks
 * for a request in the arguments or the environment, probes OpenGL only when there is none, and
 * passes both findings to chooseSceneGraphBackend(). That function only computes a backend and a
 * reason; setting the graphics API and logging are left to its caller.
 */
#include "core/render/scene_graph_backend.h"

#include "core/render/gl_renderer_probe.h"
#include "core/utils/logging.h"

#include <QQuickWindow>
#include <QSGRendererInterface>

BackendChoice chooseSceneGraphBackend(const QString& glRenderer, bool softwareRequested)
{
    // Tested first because a request comes with an empty renderer name, which would otherwise be
    // logged as missing OpenGL.
    if (softwareRequested)
        return {SceneGraphBackend::Software, QStringLiteral("asked for by the settings")};
    if (glRenderer.isEmpty())
        return {SceneGraphBackend::Software, QStringLiteral("no OpenGL available")};
    if (isSoftwareRasterizer(glRenderer))
        return {SceneGraphBackend::Software, QStringLiteral("OpenGL renders in software (%1)").arg(glRenderer)};
    return {SceneGraphBackend::Accelerated, QStringLiteral("OpenGL renders in hardware (%1)").arg(glRenderer)};
}

bool isSoftwareRasterizer(const QString& glRenderer)
{
    static const QStringList names{QStringLiteral("llvmpipe"), QStringLiteral("softpipe"), QStringLiteral("swrast"),
                                   QStringLiteral("software rasterizer"), QStringLiteral("gdi generic")};
    // Driver names carry versions and other details, so a part is enough: "llvmpipe (LLVM 15.0.6,
    // 256 bits)" matches "llvmpipe".
    for (const QString& name : names)
        if (glRenderer.contains(name, Qt::CaseInsensitive))
            return true;
    return false;
}

bool softwareRenderRequested(const QStringList& arguments)
{
    // An unset or non-numeric variable reads as 0 and requests nothing.
    return arguments.contains(QStringLiteral("--software-render"))
        || qEnvironmentVariableIntValue("TESSARO_SOFTWARE_RENDER") == 1;
}

SceneGraphBackend selectSceneGraphBackend(const QStringList& arguments)
{
    const bool requested = softwareRenderRequested(arguments);
    // The probe costs a context; a request for the software backend needs none.
    const BackendChoice choice = chooseSceneGraphBackend(requested ? QString() : probeGlRenderer(), requested);
    if (choice.backend == SceneGraphBackend::Software) {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        qCInfo(lcUi).noquote() << "UI: drawing with the software backend," << choice.reason;
    } else {
        // Qt's own accelerated choice: OpenGL here, the platform's native API elsewhere.
        qCInfo(lcUi).noquote() << "UI: drawing with the accelerated backend," << choice.reason;
    }
    return choice.backend;
}
