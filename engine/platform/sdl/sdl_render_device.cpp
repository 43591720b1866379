#include "engine/platform/sdl/sdl_render_device.h"

#include <atomic>

#include "engine/core/log.h"

namespace Engine {

namespace {
std::atomic<std::uint32_t> s_generationCounter{1};

bool FullyOpaque(const PixelImage& image) {
  for (std::size_t i = 3; i < image.rgba.size(); i += 4)
    if (image.rgba[i] != 255) return false;
  return true;
}
}  // namespace

SdlRenderDevice::SdlRenderDevice(SDL_Renderer* renderer, SDL_Surface* surface)
    : _renderer(renderer), _surface(surface), _generation(s_generationCounter++) {
  SDL_SetRenderDrawBlendMode(_renderer, SDL_BLENDMODE_BLEND);
}

SdlRenderDevice::~SdlRenderDevice() {
  Release();
  if (_renderer) SDL_DestroyRenderer(_renderer);
  if (_surface) SDL_FreeSurface(_surface);
}

void SdlRenderDevice::Release() {
  for (auto& [id, tex] : _textures) SDL_DestroyTexture(tex);
  _textures.clear();
}

int SdlRenderDevice::Width() const {
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(_renderer, &w, &h);
  return w;
}

int SdlRenderDevice::Height() const {
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(_renderer, &w, &h);
  return h;
}

TextureId SdlRenderDevice::CreateTexture(const PixelImage& image) {
  if (image.Empty()) return 0;
  SDL_Texture* tex =
      SDL_CreateTexture(_renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, image.width, image.height);
  if (!tex) {
    Log::Error(std::string("Could not create a texture: ") + SDL_GetError());
    return 0;
  }
  SDL_UpdateTexture(tex, nullptr, image.rgba.data(), image.width * 4);
  // Opaque images are copied without blending, which is an order of magnitude cheaper in the
  // software renderer.
  SDL_SetTextureBlendMode(tex, FullyOpaque(image) ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  const TextureId id = _nextId++;
  _textures[id] = tex;
  return id;
}

void SdlRenderDevice::DestroyTexture(TextureId id) {
  auto it = _textures.find(id);
  if (it == _textures.end()) return;
  SDL_DestroyTexture(it->second);
  _textures.erase(it);
}

SDL_Texture* SdlRenderDevice::Find(TextureId id) const {
  auto it = _textures.find(id);
  return it == _textures.end() ? nullptr : it->second;
}

void SdlRenderDevice::Clear(Color32 c) {
  SDL_SetRenderDrawColor(_renderer, c.r, c.g, c.b, c.a);
  SDL_RenderClear(_renderer);
}

void SdlRenderDevice::SetClip(const DeviceRect* rect) {
  if (!rect) {
    SDL_RenderSetClipRect(_renderer, nullptr);
    return;
  }
  SDL_Rect r{rect->x, rect->y, rect->w < 0 ? 0 : rect->w, rect->h < 0 ? 0 : rect->h};
  SDL_RenderSetClipRect(_renderer, &r);
}

void SdlRenderDevice::DrawGeometry(TextureId texture, const RenderVertex* vertices, int vertexCount,
                                   const int* indices, int indexCount) {
  if (vertexCount <= 0) return;
  _scratch.resize(static_cast<std::size_t>(vertexCount));
  for (int i = 0; i < vertexCount; ++i) {
    const RenderVertex& v = vertices[i];
    _scratch[i] = SDL_Vertex{{v.position.x, v.position.y}, {v.color.r, v.color.g, v.color.b, v.color.a},
                             {v.uv.x, v.uv.y}};
  }
  SDL_RenderGeometry(_renderer, texture ? Find(texture) : nullptr, _scratch.data(), vertexCount, indices, indexCount);
}

void SdlRenderDevice::DrawTexture(TextureId texture, const DeviceRect* source, float x, float y, float w, float h,
                                  Color32 tint) {
  SDL_Texture* tex = Find(texture);
  if (!tex) return;
  SDL_SetTextureColorMod(tex, tint.r, tint.g, tint.b);
  SDL_SetTextureAlphaMod(tex, tint.a);
  SDL_Rect src;
  if (source) src = SDL_Rect{source->x, source->y, source->w, source->h};
  const SDL_FRect dst{x, y, w, h};
  SDL_RenderCopyF(_renderer, tex, source ? &src : nullptr, &dst);
}

void SdlRenderDevice::FillRect(float x, float y, float w, float h, Color32 c) {
  SDL_SetRenderDrawColor(_renderer, c.r, c.g, c.b, c.a);
  const SDL_FRect r{x, y, w, h};
  SDL_RenderFillRectF(_renderer, &r);
}

void SdlRenderDevice::Finish() { SDL_RenderFlush(_renderer); }

void SdlRenderDevice::Present() { SDL_RenderPresent(_renderer); }

PixelImage SdlRenderDevice::ReadPixels() {
  PixelImage image;
  image.width = Width();
  image.height = Height();
  image.rgba.resize(static_cast<std::size_t>(image.width) * image.height * 4);
  if (SDL_RenderReadPixels(_renderer, nullptr, SDL_PIXELFORMAT_RGBA32, image.rgba.data(), image.width * 4) != 0) {
    Log::Error(std::string("Could not read the frame back: ") + SDL_GetError());
    return {};
  }
  return image;
}

}  // namespace Engine
