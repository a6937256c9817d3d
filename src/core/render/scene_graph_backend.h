#pragma once

#include <QString>
#include <QStringList>

// Which scene graph backend draws the windows. An OpenGL renderer that rasterises on the
// CPU redraws the whole window for every animated item, while Qt Quick's software backend
// redraws only the parts that changed; so OpenGL is used only where it runs in hardware.
enum class SceneGraphBackend { Accelerated, Software };

struct BackendChoice {
    SceneGraphBackend backend = SceneGraphBackend::Accelerated;
    QString reason; // said once in the log
    bool operator==(const BackendChoice&) const = default;
};

// The decision. `glRenderer` is the OpenGL renderer's name, empty when no OpenGL context
// could be made; `softwareRequested` is the user's setting.
BackendChoice chooseSceneGraphBackend(const QString& glRenderer, bool softwareRequested);

// Mesa's llvmpipe, softpipe and swrast, and the GDI renderer of Windows without a driver.
bool isSoftwareRasterizer(const QString& glRenderer);

// Whether `--software-render` on the command line or TESSARO_SOFTWARE_RENDER=1 in the
// environment asks for the software backend.
bool softwareRenderRequested(const QStringList& arguments);

// Chooses the backend for this run, applies it and logs the choice. Runs once, after the
// application object exists and before the first window is created.
SceneGraphBackend selectSceneGraphBackend(const QStringList& arguments);
