#include "core/render/gl_renderer_probe.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#endif

namespace {
#if QT_CONFIG(xcb)
// An X server without direct rendering (Xvfb, Xvnc, a forwarded display) offers OpenGL only
// through Mesa's software rasteriser. Asking the server costs one round trip; a context
// would load the whole driver (a third of a second and some 50 MiB under Xvfb).
bool xServerWithoutDirectRendering()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return false;
    for (const char* name : {"DRI3", "DRI2"}) {
        xcb_query_extension_reply_t* reply = xcb_query_extension_reply(
            connection, xcb_query_extension(connection, uint16_t(std::strlen(name)), name), nullptr);
        const bool present = reply && reply->present;
        std::free(reply);
        if (present)
            return false;
    }
    return true;
}
#endif
} // namespace

QString probeGlRenderer()
{
#if QT_CONFIG(xcb)
    if (xServerWithoutDirectRendering())
        return QStringLiteral("swrast (X server without direct rendering)");
#endif
#if QT_CONFIG(opengl)
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    if (!surface.isValid() || !context.create() || !context.makeCurrent(&surface))
        return {};
    const auto* name = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    const QString renderer = name ? QString::fromLatin1(name) : QString();
    context.doneCurrent();
    return renderer;
#else
    return {};
#endif
}
