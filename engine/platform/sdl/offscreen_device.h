#pragma once
// SDL's software renderer drawing into an off-screen surface: the headless back end's device.
#include <memory>

#include "engine/platform/render_device.h"

namespace Engine {

std::unique_ptr<RenderDevice> CreateOffscreenDevice(int width, int height);

}  // namespace Engine
