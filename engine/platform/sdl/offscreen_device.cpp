/*
 * Builds a software renderer over a 32-bit ARGB surface in memory and wraps both in an
 * SdlRenderDevice; a failure is logged and gives null.
 */
#include "engine/platform/sdl/offscreen_device.h"

#include <SDL.h>

#include "engine/core/log.h"
#include "engine/platform/sdl/sdl_render_device.h"

namespace Engine {

std::unique_ptr<RenderDevice> CreateOffscreenDevice(int width, int height) {
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!surface) {
    Log::Error(std::string("Could not create the off-screen surface: ") + SDL_GetError());
    return nullptr;
  }
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
  if (!renderer) {
    Log::Error(std::string("Could not create the software renderer: ") + SDL_GetError());
    // No device has been given the surface yet, so it has to be freed here.
    SDL_FreeSurface(surface);
    return nullptr;
  }
  return std::make_unique<SdlRenderDevice>(renderer, surface);
}

}  // namespace Engine
