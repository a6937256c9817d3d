#pragma once

#include <QString>

// The name the OpenGL driver gives its renderer ("llvmpipe (LLVM 15.0.6, 256 bits)",
// "Mesa Intel(R) UHD Graphics 620"), read from a small offscreen context that is thrown
// away at once. Empty when the platform offers no OpenGL or no context can be made. An X
// server without direct rendering is answered as Mesa's swrast without a context.
QString probeGlRenderer();
