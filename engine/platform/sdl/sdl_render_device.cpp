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

bool Opaque(const RenderVertex* vertices, int count) {
  for (int i = 0; i < count; ++i)
    if (vertices[i].color.a != 255) return false;
  return true;
}
}  // namespace

SdlRenderDevice::SdlRenderDevice(SDL_Renderer* renderer, SDL_Surface* surface)
    : _renderer(renderer), _surface(surface), _generation(s_generationCounter++) {
  SDL_SetRenderDrawBlendMode(_renderer, SDL_BLENDMODE_BLEND);
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(_renderer, &info) == 0) _software = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
  _targetWidth = Width();
  _targetHeight = Height();
}

SdlRenderDevice::~SdlRenderDevice() {
  Release();
  if (_renderer) SDL_DestroyRenderer(_renderer);
  if (_surface) SDL_FreeSurface(_surface);
}

void SdlRenderDevice::Release() {
  for (auto& [id, entry] : _textures) {
    DestroyCopies(entry);
    SDL_DestroyTexture(entry.texture);
  }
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
  // ARGB8888 is the format SDL's software blitters have fast paths for (and the off-screen
  // surface's); RGBA32 would send every blend through the generic per-channel loop.
  SDL_Texture* tex =
      SDL_CreateTexture(_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, image.width, image.height);
  if (!tex) {
    Log::Error(std::string("Could not create a texture: ") + SDL_GetError());
    return 0;
  }
  _convert.resize(image.rgba.size());
  SDL_ConvertPixels(image.width, image.height, SDL_PIXELFORMAT_RGBA32, image.rgba.data(), image.width * 4,
                    SDL_PIXELFORMAT_ARGB8888, _convert.data(), image.width * 4);
  SDL_UpdateTexture(tex, nullptr, _convert.data(), image.width * 4);
  // A large picture's scratch copy is not kept for the rest of the run.
  if (_convert.size() > (1u << 20)) std::vector<std::uint8_t>().swap(_convert);
  // Opaque images are copied without blending, which is an order of magnitude cheaper in the
  // software renderer.
  const bool opaque = FullyOpaque(image);
  SDL_SetTextureBlendMode(tex, opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  const TextureId id = _nextId++;
  _textures[id] = Entry{tex, opaque, image.width, image.height, {}};
  return id;
}

TextureId SdlRenderDevice::CreateTarget(int width, int height) {
  if (width <= 0 || height <= 0) return 0;
  SDL_Texture* tex = SDL_CreateTexture(_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, width, height);
  if (!tex) {
    Log::Error(std::string("Could not create a drawing target: ") + SDL_GetError());
    return 0;
  }
  // What is drawn into it is opaque and copies out without blending.
  SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_NONE);
  const TextureId id = _nextId++;
  _textures[id] = Entry{tex, true, width, height, {}};
  return id;
}

void SdlRenderDevice::SetTarget(TextureId target) {
  auto it = target ? _textures.find(target) : _textures.end();
  SDL_SetRenderTarget(_renderer, it != _textures.end() ? it->second.texture : nullptr);
  SDL_RenderSetClipRect(_renderer, nullptr);
  _targetWidth = it != _textures.end() ? it->second.width : Width();
  _targetHeight = it != _textures.end() ? it->second.height : Height();
}

bool SdlRenderDevice::UsesScaledCopy(const Entry& entry, Color32 tint) const {
  // SDL blends a translucent picture copied without tint through its fast straight-copy loops,
  // which round differently from its scaling loops, so that one is drawn in two passes instead;
  // every other copy (opaque, or tinted, which both kinds of copy blend alike) comes out the
  // same from one copy scaled beforehand.
  const bool plain = tint.r == 255 && tint.g == 255 && tint.b == 255 && tint.a == 255;
  return _software && (entry.opaque || !plain);
}

bool SdlRenderDevice::TextureCopiesUnscaled(TextureId texture, const DeviceRect* source, float w, float h,
                                            Color32 tint) const {
  auto it = _textures.find(texture);
  if (it == _textures.end()) return false;
  const int sw = source ? source->w : it->second.width, sh = source ? source->h : it->second.height;
  if (w == static_cast<float>(sw) && h == static_cast<float>(sh)) return true;
  // Scaled copies made beforehand copy pixel for pixel.
  return _software && static_cast<int>(w) > 0 && static_cast<int>(h) > 0;
}

void SdlRenderDevice::DestroyTexture(TextureId id) {
  auto it = _textures.find(id);
  if (it == _textures.end()) return;
  DestroyCopies(it->second);
  SDL_DestroyTexture(it->second.texture);
  _textures.erase(it);
}

SDL_Texture* SdlRenderDevice::Find(TextureId id) const {
  auto it = _textures.find(id);
  return it == _textures.end() ? nullptr : it->second.texture;
}

void SdlRenderDevice::DestroyCopies(Entry& entry) {
  for (auto& [shade, copy] : entry.shaded) SDL_DestroyTexture(copy);
  entry.shaded.clear();
  for (auto& copy : entry.scaled) DestroyScaled(copy);
  entry.scaled.clear();
}

void SdlRenderDevice::DestroyScaled(const Entry::Scaled& copy) {
  SDL_DestroyTexture(copy.texture);
  if (copy.keep) SDL_DestroyTexture(copy.keep);
  if (copy.add) SDL_DestroyTexture(copy.add);
}

SdlRenderDevice::Entry::Scaled* SdlRenderDevice::ScaledCopy(Entry& entry, const DeviceRect& source, int width,
                                                           int height, bool twoPass) {
  for (auto& copy : entry.scaled)
    if (copy.width == width && copy.height == height && copy.source.x == source.x && copy.source.y == source.y &&
        copy.source.w == source.w && copy.source.h == source.h && (!twoPass || copy.keep)) {
      copy.lastUsed = _frame;
      return &copy;
    }
  // Sizes not drawn for a while (an animation's in-between sizes) make room.
  std::erase_if(entry.scaled, [&](const Entry::Scaled& copy) {
    if (_frame - copy.lastUsed < 2) return false;
    DestroyScaled(copy);
    return true;
  });
  SDL_Texture* copy = SDL_CreateTexture(_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, width, height);
  if (!copy) return nullptr;
  // Scaled by SDL's own nearest-pixel stretch without blending or tint, which picks the same
  // source pixels as its blending scaled copy.
  SDL_Texture* target = SDL_GetRenderTarget(_renderer);
  SDL_Rect clip{};
  SDL_RenderGetClipRect(_renderer, &clip);
  const bool clipped = SDL_RenderIsClipEnabled(_renderer);
  SDL_SetRenderTarget(_renderer, copy);
  SDL_BlendMode mode = SDL_BLENDMODE_NONE;
  SDL_GetTextureBlendMode(entry.texture, &mode);
  SDL_SetTextureBlendMode(entry.texture, SDL_BLENDMODE_NONE);
  SDL_SetTextureColorMod(entry.texture, 255, 255, 255);
  SDL_SetTextureAlphaMod(entry.texture, 255);
  const SDL_Rect src{source.x, source.y, source.w, source.h};
  SDL_RenderCopy(_renderer, entry.texture, &src, nullptr);
  SDL_SetTextureBlendMode(entry.texture, mode);
  Entry::Scaled made{source, width, height, copy, _frame};
  if (twoPass) {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
    if (SDL_RenderReadPixels(_renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), width * 4) == 0) {
      std::vector<std::uint32_t> keep(pixels.size()), add(pixels.size());
      for (std::size_t i = 0; i < pixels.size(); ++i) {
        const std::uint32_t p = pixels[i];
        const std::uint32_t a = p >> 24;
        std::uint32_t r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
        // SDL's blending loops multiply and divide by 255 this way (rounded, without a division).
        auto mulDiv255 = [](std::uint32_t c, std::uint32_t f) {
          std::uint32_t t = c * f + 1;
          t += t >> 8;
          return t >> 8;
        };
        if (a < 255) {
          r = mulDiv255(r, a);
          g = mulDiv255(g, a);
          b = mulDiv255(b, a);
        }
        const std::uint32_t k = 255 - a;
        keep[i] = 0xff000000u | (k << 16) | (k << 8) | k;
        add[i] = 0xff000000u | (r << 16) | (g << 8) | b;
      }
      made.keep = SDL_CreateTexture(_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, width, height);
      made.add = SDL_CreateTexture(_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, width, height);
      if (made.keep && made.add) {
        SDL_UpdateTexture(made.keep, nullptr, keep.data(), width * 4);
        SDL_UpdateTexture(made.add, nullptr, add.data(), width * 4);
        SDL_SetTextureBlendMode(made.keep, SDL_BLENDMODE_MOD);
        SDL_SetTextureBlendMode(made.add, SDL_BLENDMODE_ADD);
      } else {
        if (made.keep) SDL_DestroyTexture(made.keep);
        if (made.add) SDL_DestroyTexture(made.add);
        made.keep = made.add = nullptr;
      }
    }
  }
  SDL_SetRenderTarget(_renderer, target);
  SDL_RenderSetClipRect(_renderer, clipped ? &clip : nullptr);
  SDL_SetTextureBlendMode(copy, mode);
  if (twoPass && !made.keep) {
    DestroyScaled(made);
    return nullptr;
  }
  entry.scaled.push_back(made);
  return &entry.scaled.back();
}

SDL_Texture* SdlRenderDevice::Shaded(Entry& entry, Color32 shade) {
  const std::uint32_t key = (static_cast<std::uint32_t>(shade.r) << 16) | (shade.g << 8) | shade.b;
  for (const auto& [k, copy] : entry.shaded)
    if (k == key) return copy;
  // A face of a box shows one of a handful of shades; a picture on many differently lit faces
  // (a turning piece) keeps the modulating path rather than a copy per angle.
  if (entry.shaded.size() >= 8) return nullptr;
  SDL_Texture* copy =
      SDL_CreateTexture(_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, entry.width, entry.height);
  if (!copy) return nullptr;
  // The copy is made by SDL's own modulating copy, so its pixels are the ones the modulating
  // triangle loop would have written (both multiply each channel and divide by 255).
  SDL_Texture* target = SDL_GetRenderTarget(_renderer);
  SDL_Rect clip{};
  SDL_RenderGetClipRect(_renderer, &clip);
  const bool clipped = SDL_RenderIsClipEnabled(_renderer);
  SDL_SetRenderTarget(_renderer, copy);
  SDL_SetTextureColorMod(entry.texture, shade.r, shade.g, shade.b);
  SDL_SetTextureAlphaMod(entry.texture, 255);
  SDL_RenderCopy(_renderer, entry.texture, nullptr, nullptr);
  SDL_SetTextureColorMod(entry.texture, 255, 255, 255);
  SDL_SetRenderTarget(_renderer, target);
  SDL_RenderSetClipRect(_renderer, clipped ? &clip : nullptr);
  SDL_SetTextureBlendMode(copy, SDL_BLENDMODE_NONE);
  entry.shaded.emplace_back(key, copy);
  return copy;
}

void SdlRenderDevice::DrawShadedRuns(Entry& entry, const int* indices, int indexCount) {
  // Runs of whole triangles of one shade; a run never splits a triangle, and the triangles of a
  // face stay together, so SDL sees the same neighbouring pairs as in one call.
  auto shadeOf = [&](int first, Color32& out) {
    const SDL_Color& a = _scratch[indices[first]].color;
    const SDL_Color& b = _scratch[indices[first + 1]].color;
    const SDL_Color& c = _scratch[indices[first + 2]].color;
    const bool uniform = a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a && a.r == c.r && a.g == c.g &&
                         a.b == c.b && a.a == c.a;
    out = Color32{a.r, a.g, a.b, a.a};
    return uniform && a.a == 255 && !(a.r == 255 && a.g == 255 && a.b == 255);
  };
  int start = 0;
  while (start + 3 <= indexCount) {
    Color32 shade;
    const bool shadeable = shadeOf(start, shade);
    int end = start + 3;
    if (shadeable) {
      Color32 next;
      while (end + 3 <= indexCount && shadeOf(end, next) && next == shade) end += 3;
    } else {
      Color32 next;
      while (end + 3 <= indexCount && !shadeOf(end, next)) end += 3;
    }
    SDL_Texture* tex = shadeable ? Shaded(entry, shade) : nullptr;
    if (tex) {
      for (int i = start; i < end; ++i) _scratch[indices[i]].color = SDL_Color{255, 255, 255, 255};
    } else {
      tex = entry.texture;
    }
    SDL_RenderGeometry(_renderer, tex, _scratch.data(), static_cast<int>(_scratch.size()), indices + start, end - start);
    start = end;
  }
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
  if (texture) {
    auto it = _textures.find(texture);
    if (it == _textures.end()) return;
    if (_software && it->second.opaque && indices && indexCount % 3 == 0) {
      DrawShadedRuns(it->second, indices, indexCount);
      return;
    }
    SDL_RenderGeometry(_renderer, it->second.texture, _scratch.data(), vertexCount, indices, indexCount);
    return;
  }
  // Opaque colour triangles are written straight into the target; blended ones go through an
  // intermediate surface per triangle in the software renderer.
  const bool opaque = Opaque(vertices, vertexCount);
  if (opaque) SDL_SetRenderDrawBlendMode(_renderer, SDL_BLENDMODE_NONE);
  SDL_RenderGeometry(_renderer, nullptr, _scratch.data(), vertexCount, indices, indexCount);
  if (opaque) SDL_SetRenderDrawBlendMode(_renderer, SDL_BLENDMODE_BLEND);
}

void SdlRenderDevice::DrawTexture(TextureId texture, const DeviceRect* source, float x, float y, float w, float h,
                                  Color32 tint) {
  auto it = _textures.find(texture);
  if (it == _textures.end()) return;
  Entry& entry = it->second;
  SDL_Texture* tex = entry.texture;
  SDL_Rect src = source ? SDL_Rect{source->x, source->y, source->w, source->h} : SDL_Rect{0, 0, entry.width, entry.height};
  SDL_FRect dst{x, y, w, h};
  // The software renderer places a copy at whole pixels, truncating the rectangle.
  const int dw = static_cast<int>(w), dh = static_cast<int>(h);
  if (_software && dw > 0 && dh > 0 && (dw != src.w || dh != src.h)) {
    // A copy reaching past the edge of the target SDL itself scales beforehand and then copies
    // straight, which is what the plain scaled copy does.
    const int ix = static_cast<int>(x), iy = static_cast<int>(y);
    const bool inside = ix >= 0 && iy >= 0 && ix + dw <= _targetWidth && iy + dh <= _targetHeight;
    const bool twoPass = inside && !UsesScaledCopy(entry, tint);
    if (Entry::Scaled* copy = ScaledCopy(entry, DeviceRect{src.x, src.y, src.w, src.h}, dw, dh, twoPass)) {
      src = SDL_Rect{0, 0, dw, dh};
      dst.w = static_cast<float>(dw);
      dst.h = static_cast<float>(dh);
      if (twoPass) {
        SDL_RenderCopyF(_renderer, copy->keep, &src, &dst);
        SDL_RenderCopyF(_renderer, copy->add, &src, &dst);
        return;
      }
      tex = copy->texture;
    }
  }
  // A white tint leaves the copy unmodulated (SDL drops the modulation flags at 255).
  SDL_SetTextureColorMod(tex, tint.r, tint.g, tint.b);
  SDL_SetTextureAlphaMod(tex, tint.a);
  SDL_RenderCopyF(_renderer, tex, &src, &dst);
}

void SdlRenderDevice::FillRect(float x, float y, float w, float h, Color32 c) {
  SDL_SetRenderDrawColor(_renderer, c.r, c.g, c.b, c.a);
  const SDL_FRect r{x, y, w, h};
  if (c.a == 255) SDL_SetRenderDrawBlendMode(_renderer, SDL_BLENDMODE_NONE);
  SDL_RenderFillRectF(_renderer, &r);
  if (c.a == 255) SDL_SetRenderDrawBlendMode(_renderer, SDL_BLENDMODE_BLEND);
}

void SdlRenderDevice::Finish() { SDL_RenderFlush(_renderer); }

void SdlRenderDevice::Present() {
  // A window's drawable size may have changed since the last frame.
  if (!SDL_GetRenderTarget(_renderer)) {
    _targetWidth = Width();
    _targetHeight = Height();
  }
  SDL_RenderPresent(_renderer);
  ++_frame;
}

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
