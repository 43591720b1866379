#include "engine/platform/sdl/sdl_render_device.h"
#include "engine/platform/sdl/x11_window_pixels.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define MB_BLEND_AVX2 1
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/core/log.h"

namespace Engine {

namespace {
std::atomic<std::uint32_t> s_generationCounter{1};

// Draws into another target for as long as it lives; the renderer's target and clip come back
// as they were when it ends.
class TargetScope {
public:
  TargetScope(SDL_Renderer* renderer, SDL_Texture* into)
      : _renderer(renderer), _target(SDL_GetRenderTarget(renderer)), _clipped(SDL_RenderIsClipEnabled(renderer)) {
    SDL_RenderGetClipRect(renderer, &_clip);
    SDL_SetRenderTarget(renderer, into);
  }
  ~TargetScope() {
    SDL_SetRenderTarget(_renderer, _target);
    SDL_RenderSetClipRect(_renderer, _clipped ? &_clip : nullptr);
  }
  TargetScope(const TargetScope&) = delete;
  TargetScope& operator=(const TargetScope&) = delete;

private:
  SDL_Renderer* _renderer;
  SDL_Texture* _target;
  SDL_Rect _clip{};
  bool _clipped;
};

bool FullyOpaque(const PixelImage& image) {
  for (const PixelRun& run : image.runs)
    if ((run.colour >> 24) != 255) return false;
  for (std::size_t i = 3; i < image.rgba.size(); i += 4)
    if (image.rgba[i] != 255) return false;
  return true;
}

// Blends `count` ARGB8888 pixels with a colour whose channels are already multiplied by its alpha
// (the alpha itself in the top byte), rounding as SDL's blended fill does: each channel becomes
// channel * (255 - alpha) / 255, truncated, plus the colour's. x / 255 truncated equals
// (x + 1 + (x >> 8)) >> 8 for every product of two bytes.
#if defined(MB_BLEND_AVX2)
__attribute__((target("avx2"))) int BlendRowAvx2(std::uint32_t* row, int count, std::uint32_t premultiplied,
                                                 std::uint32_t inverseAlpha) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i factor = _mm256_set1_epi16(static_cast<short>(inverseAlpha));
  const __m256i one = _mm256_set1_epi16(1);
  const __m256i add = _mm256_set1_epi32(static_cast<int>(premultiplied));
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + i));
    __m256i lo = _mm256_mullo_epi16(_mm256_unpacklo_epi8(p, zero), factor);
    __m256i hi = _mm256_mullo_epi16(_mm256_unpackhi_epi8(p, zero), factor);
    lo = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(lo, one), _mm256_srli_epi16(lo, 8)), 8);
    hi = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(hi, one), _mm256_srli_epi16(hi, 8)), 8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + i), _mm256_add_epi8(_mm256_packus_epi16(lo, hi), add));
  }
  return i;
}
#endif

void BlendRow(std::uint32_t* row, int count, std::uint32_t premultiplied, std::uint32_t inverseAlpha,
              bool wide = false) {
  int i = 0;
#if defined(MB_BLEND_AVX2)
  if (wide && count >= 8) i = BlendRowAvx2(row, count, premultiplied, inverseAlpha);
#else
  (void)wide;
#endif
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i factor = _mm_set1_epi16(static_cast<short>(inverseAlpha));
  const __m128i one = _mm_set1_epi16(1);
  const __m128i add = _mm_set1_epi32(static_cast<int>(premultiplied));
  for (; i + 4 <= count; i += 4) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
    __m128i lo = _mm_mullo_epi16(_mm_unpacklo_epi8(p, zero), factor);
    __m128i hi = _mm_mullo_epi16(_mm_unpackhi_epi8(p, zero), factor);
    lo = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(lo, one), _mm_srli_epi16(lo, 8)), 8);
    hi = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(hi, one), _mm_srli_epi16(hi, 8)), 8);
    // No channel can carry: channel * (255 - a) / 255 + colour * a / 255 stays within a byte.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), _mm_add_epi8(_mm_packus_epi16(lo, hi), add));
  }
#endif
  for (; i < count; ++i) {
    const std::uint32_t p = row[i];
    // Two channels a word, 16 bits each: a product of two bytes fits in its half.
    std::uint32_t rb = (p & 0x00ff00ffu) * inverseAlpha;
    std::uint32_t ag = ((p >> 8) & 0x00ff00ffu) * inverseAlpha;
    rb = ((rb + 0x00010001u + ((rb >> 8) & 0x00ff00ffu)) >> 8) & 0x00ff00ffu;
    ag = ((ag + 0x00010001u + ((ag >> 8) & 0x00ff00ffu)) >> 8) & 0x00ff00ffu;
    row[i] = (rb | (ag << 8)) + premultiplied;
  }
}

// Blends `count` ARGB8888 pixels of a picture modulated by `tint` over `dst`, rounding as SDL's
// modulating blend does: the picture's channels times the tint, its colour times its alpha,
// then what is behind times (255 - alpha), each product divided by 255 and truncated. The
// vector forms work on 16-bit lanes, one channel each; (t + 1 + ((t + 1) >> 8)) >> 8 is t / 255
// truncated for every product of two bytes.
int BlendModulatedScalar(std::uint32_t* dst, const std::uint32_t* src, int from, int count, Color32 tint) {
  auto mul = [](std::uint32_t a, std::uint32_t b) { return a * b / 255; };
  for (int i = from; i < count; ++i) {
    const std::uint32_t s = src[i], d = dst[i];
    const std::uint32_t a = mul(s >> 24, tint.a);
    std::uint32_t r = mul((s >> 16) & 255, tint.r), g = mul((s >> 8) & 255, tint.g), b = mul(s & 255, tint.b);
    r = mul(r, a);
    g = mul(g, a);
    b = mul(b, a);
    const std::uint32_t k = 255 - a;
    dst[i] = ((mul(d >> 24, k) + a) << 24) | ((mul((d >> 16) & 255, k) + r) << 16) |
             ((mul((d >> 8) & 255, k) + g) << 8) | (mul(d & 255, k) + b);
  }
  return count;
}

#if defined(MB_BLEND_AVX2)
#define MB_AVX2 __attribute__((target("avx2"), always_inline)) inline
MB_AVX2 __m256i MulDiv255Avx2(__m256i a, __m256i b) {
  const __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(a, b), _mm256_set1_epi16(1));
  return _mm256_srli_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), 8);
}

MB_AVX2 __m256i BlendModulatedAvx2(__m256i s, __m256i d, __m256i modulate) {
  const __m256i full = _mm256_set1_epi16(255);
  const __m256i alphaLane = _mm256_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0);
  s = MulDiv255Avx2(s, modulate);
  const __m256i alpha = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(s, 0xff), 0xff);
  // Colour times alpha; the alpha lane times 255 stays as it is.
  s = MulDiv255Avx2(s, _mm256_blendv_epi8(alpha, full, alphaLane));
  return _mm256_add_epi16(MulDiv255Avx2(d, _mm256_sub_epi16(full, alpha)), s);
}

__attribute__((target("avx2"))) int BlendModulatedAvx2(std::uint32_t* dst, const std::uint32_t* src, int count,
                                                       Color32 tint) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i modulate = _mm256_set_epi16(tint.a, tint.r, tint.g, tint.b, tint.a, tint.r, tint.g, tint.b, tint.a,
                                            tint.r, tint.g, tint.b, tint.a, tint.r, tint.g, tint.b);
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
    // Unpacking and packing both work within each half, so the pixels keep their order.
    const __m256i lo = BlendModulatedAvx2(_mm256_unpacklo_epi8(s, zero), _mm256_unpacklo_epi8(d, zero), modulate);
    const __m256i hi = BlendModulatedAvx2(_mm256_unpackhi_epi8(s, zero), _mm256_unpackhi_epi8(d, zero), modulate);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_packus_epi16(lo, hi));
  }
  return i;
}
#undef MB_AVX2
#endif

#if defined(__SSE2__)
int BlendModulatedSse2(std::uint32_t* dst, const std::uint32_t* src, int count, Color32 tint) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i one = _mm_set1_epi16(1);
  const __m128i full = _mm_set1_epi16(255);
  const __m128i modulate = _mm_set_epi16(tint.a, tint.r, tint.g, tint.b, tint.a, tint.r, tint.g, tint.b);
  const __m128i alphaLane = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
  auto mulDiv = [&](__m128i a, __m128i b) {
    const __m128i t = _mm_add_epi16(_mm_mullo_epi16(a, b), one);
    return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
  };
  auto blend = [&](__m128i s, __m128i d) {
    s = mulDiv(s, modulate);
    const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xff), 0xff);
    s = mulDiv(s, _mm_or_si128(_mm_andnot_si128(alphaLane, alpha), _mm_and_si128(alphaLane, full)));
    return _mm_add_epi16(mulDiv(d, _mm_sub_epi16(full, alpha)), s);
  };
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    const __m128i lo = blend(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero));
    const __m128i hi = blend(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(lo, hi));
  }
  return i;
}
#endif

void BlendModulatedRow(std::uint32_t* dst, const std::uint32_t* src, int count, Color32 tint, bool wide) {
  int done = 0;
#if defined(MB_BLEND_AVX2)
  if (wide) done = BlendModulatedAvx2(dst, src, count, tint);
#else
  (void)wide;
#endif
#if defined(__SSE2__)
  done += BlendModulatedSse2(dst + done, src + done, count - done, tint);
#endif
  BlendModulatedScalar(dst, src, done, count, tint);
}

// Both passes of a translucent copy at once: what is behind times the first picture (255 - alpha
// in every colour channel) divided by 255 and truncated, as SDL's multiplying copy does, plus
// the second (the colour times alpha), saturated as its adding copy does.
int KeepAddScalar(std::uint32_t* dst, const std::uint32_t* keep, const std::uint32_t* add, int from, int count) {
  for (int i = from; i < count; ++i) {
    const std::uint32_t d = dst[i], k = keep[i], a = add[i];
    std::uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
      const std::uint32_t c = ((d >> shift) & 255) * ((k >> shift) & 255) / 255 + ((a >> shift) & 255);
      out |= std::min(c, 255u) << shift;
    }
    dst[i] = out | (d & 0xff000000u);
  }
  return count;
}

#if defined(MB_BLEND_AVX2)
__attribute__((target("avx2"))) int KeepAddAvx2(std::uint32_t* dst, const std::uint32_t* keep,
                                                const std::uint32_t* add, int count) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i one = _mm256_set1_epi16(1);
  // The multiplying and adding copies leave the alpha channel as it is.
  const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xff000000u));
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
    const __m256i k = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(keep + i));
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(add + i));
    __m256i lo = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), _mm256_unpacklo_epi8(k, zero)), one);
    __m256i hi = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), _mm256_unpackhi_epi8(k, zero)), one);
    lo = _mm256_srli_epi16(_mm256_add_epi16(lo, _mm256_srli_epi16(lo, 8)), 8);
    hi = _mm256_srli_epi16(_mm256_add_epi16(hi, _mm256_srli_epi16(hi, 8)), 8);
    const __m256i colour = _mm256_adds_epu8(_mm256_packus_epi16(lo, hi), a);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i),
                        _mm256_or_si256(_mm256_andnot_si256(alpha, colour), _mm256_and_si256(alpha, d)));
  }
  return i;
}
#endif

void KeepAddRow(std::uint32_t* dst, const std::uint32_t* keep, const std::uint32_t* add, int count, bool wide) {
  int done = 0;
#if defined(MB_BLEND_AVX2)
  if (wide) done = KeepAddAvx2(dst, keep, add, count);
#else
  (void)wide;
#endif
  KeepAddScalar(dst, keep, add, done, count);
}

// Both passes worked out from the picture's own pixel (straight alpha) as they are blended, with
// the same rounding as the two pictures made beforehand: what is behind times (255 - alpha),
// plus the colour times alpha, each product divided by 255 and truncated, the sum saturated.
// The colour times 255 comes out as it was, so opaque pixels need no case of their own.
int SampledKeepAddScalar(std::uint32_t* dst, const std::uint32_t* src, int from, int count) {
  auto mulDiv255 = [](std::uint32_t c, std::uint32_t f) {
    std::uint32_t t = c * f + 1;
    t += t >> 8;
    return t >> 8;
  };
  for (int i = from; i < count; ++i) {
    const std::uint32_t d = dst[i], s = src[i];
    const std::uint32_t a = s >> 24, k = 255 - a;
    std::uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
      const std::uint32_t c = mulDiv255((d >> shift) & 255, k) + mulDiv255((s >> shift) & 255, a);
      out |= std::min(c, 255u) << shift;
    }
    dst[i] = out | (d & 0xff000000u);
  }
  return count;
}

#if defined(MB_BLEND_AVX2)
__attribute__((target("avx2"))) int SampledKeepAddAvx2(std::uint32_t* dst, const std::uint32_t* src, int count) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i full = _mm256_set1_epi16(255);
  const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xff000000u));
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
    const __m256i slo = _mm256_unpacklo_epi8(s, zero), shi = _mm256_unpackhi_epi8(s, zero);
    const __m256i alo = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(slo, 0xff), 0xff);
    const __m256i ahi = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(shi, 0xff), 0xff);
    const __m256i keepLo = MulDiv255Avx2(_mm256_unpacklo_epi8(d, zero), _mm256_sub_epi16(full, alo));
    const __m256i keepHi = MulDiv255Avx2(_mm256_unpackhi_epi8(d, zero), _mm256_sub_epi16(full, ahi));
    const __m256i colour = _mm256_adds_epu8(_mm256_packus_epi16(keepLo, keepHi),
                                            _mm256_packus_epi16(MulDiv255Avx2(slo, alo), MulDiv255Avx2(shi, ahi)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i),
                        _mm256_or_si256(_mm256_andnot_si256(alpha, colour), _mm256_and_si256(alpha, d)));
  }
  return i;
}
#endif

void SampledKeepAddRow(std::uint32_t* dst, const std::uint32_t* src, int count, bool wide) {
  int done = 0;
#if defined(MB_BLEND_AVX2)
  if (wide) done = SampledKeepAddAvx2(dst, src, count);
#else
  (void)wide;
#endif
  SampledKeepAddScalar(dst, src, done, count);
}

// Pictures smaller than this are not worth keeping as runs; those kept so take at most an eighth
// of the room of their pixels.
constexpr int kMinRunPixels = 64 * 64;
constexpr std::size_t kRunsPerPixelShift = 4;
// Frames after their last use that copies made for a moment are kept: a texture made from runs,
// the strip, and the two passes of a picture drawn on a target.
constexpr std::uint64_t kUnusedCopyFrames = 3;
// Rows of a picture kept as runs copied at a time onto a target.
constexpr int kStripRows = 64;

// `count` pixels of one colour, four at a store (the compiler's own loop stores one at a time).
inline void FillPixels(std::uint32_t* out, int count, std::uint32_t colour) {
#if defined(__SSE2__)
  if (count >= 4) {
    const __m128i v = _mm_set1_epi32(static_cast<int>(colour));
    int i = 0;
    for (; i + 8 <= count; i += 8) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), v);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 4), v);
    }
    if (i + 4 <= count) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), v);
    // The last four again, over pixels already written with the same colour.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + count - 4), v);
    return;
  }
#endif
  for (int i = 0; i < count; ++i) out[i] = colour;
}

// Calls `each(offset, length, colour)` for the runs that cover `count` pixels of a row of runs
// from column `x` on, the first and last cut to them.
template <typename Run, typename Each>
void ForRuns(const Run* run, int x, int count, Each each) {
  int start = 0;
  while (start + static_cast<int>(run->length) <= x) start += static_cast<int>((run++)->length);
  for (int done = 0; done < count;) {
    const int n = std::min(count - done, start + static_cast<int>(run->length) - x - done);
    each(done, n, run->colour);
    done += n;
    start += static_cast<int>((run++)->length);
  }
}

// Writes `count` pixels of a row of runs from column `x` on.
template <typename Run>
void WriteRuns(const Run* run, int x, int count, std::uint32_t* out) {
  ForRuns(run, x, count, [out](int at, int n, std::uint32_t colour) { FillPixels(out + at, n, colour); });
}

// Whether `count` pixels of a row of runs from column `x` on are all opaque.
template <typename Run>
bool RunsOpaque(const Run* run, int x, int count) {
  int start = 0;
  while (start + static_cast<int>(run->length) <= x) start += static_cast<int>((run++)->length);
  for (; start < x + count; start += static_cast<int>((run++)->length))
    if ((run->colour >> 24) != 255) return false;
  return true;
}

bool HasWideVectors() {
#if defined(MB_BLEND_AVX2)
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
#else
  return false;
#endif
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
  if (_runRow) SDL_FreeSurface(_runRow);
  if (_strip) SDL_DestroyTexture(_strip);
  if (_renderer) SDL_DestroyRenderer(_renderer);
  // On the window's surface only the description is ours (made over its pixels, which stay).
  if (_surface) SDL_FreeSurface(_surface);
}

namespace {
// The window's surface as the devices draw it: 32 bits a pixel, red, green and blue where
// ARGB8888 has them and an unused top byte (XRGB8888), so that the alpha the drawing leaves
// there never shows; its rows reachable without locking.
bool DrawableAsArgb(const SDL_Surface* surface) {
  const SDL_PixelFormat* f = surface->format;
  return f->BytesPerPixel == 4 && f->Rmask == 0x00ff0000u && f->Gmask == 0x0000ff00u && f->Bmask == 0x000000ffu &&
         f->Amask == 0 && !SDL_MUSTLOCK(surface) && surface->pixels;
}
// Where the window's pixels are: those shared with the X server, or SDL's window surface
// (`pixels` null where it cannot be drawn on, with the reason in `error`).
struct WindowPixels {
  void* pixels = nullptr;
  int w = 0, h = 0, pitch = 0;
  std::string error;
};

WindowPixels PixelsOf(SDL_Window* window, X11WindowPixels* shared) {
  WindowPixels p;
  if (shared) {
    if (!shared->FollowWindowSize()) return p;
    p = {shared->Pixels(), shared->Width(), shared->Height(), shared->Pitch(), {}};
    return p;
  }
  SDL_Surface* shown = SDL_GetWindowSurface(window);
  if (!shown || !DrawableAsArgb(shown)) {
    p.error = std::string("The window's surface cannot be drawn on: ") + (shown ? "its format changed" : SDL_GetError());
    return p;
  }
  p = {shown->pixels, shown->w, shown->h, shown->pitch, {}};
  return p;
}
}  // namespace

std::unique_ptr<SdlRenderDevice> SdlRenderDevice::OnWindowSurface(SDL_Window* window) {
  // On an X server the pixels are shared with it directly; SDL's window surface is then never
  // made.
  std::unique_ptr<X11WindowPixels> shared = X11WindowPixels::Open(window);
  const WindowPixels shown = PixelsOf(window, shared.get());
  if (!shown.pixels) return nullptr;
  void* pixels = shown.pixels;
  const int w = shown.w, h = shown.h, pitch = shown.pitch;
  // The same pixels described as ARGB8888: SDL and the device's own loops then draw them exactly
  // as they draw the off-screen surface, its alpha included, which the screen does not show.
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(pixels, w, h, 32, pitch, SDL_PIXELFORMAT_ARGB8888);
  if (!surface) return nullptr;
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
  if (!renderer) {
    SDL_FreeSurface(surface);
    return nullptr;
  }
  auto device = std::make_unique<SdlRenderDevice>(renderer, surface);
  device->_window = window;
  device->_shared = std::move(shared);
  return device;
}

void SdlRenderDevice::BeginFrame() {
  if (_shared) _shared->WaitForServer();
}

void SdlRenderDevice::FollowWindowSurface(bool remade) {
  if (!_window) return;
  if (remade) {
    _screenLost = true;
    _presentWhole = true;
  }
  // The renderer's viewport follows the screen's size only while drawing goes to the screen.
  if (_onTexture) {
    _followPending = true;
    return;
  }
  _followPending = false;
  // What is queued is drawn into the pixels it was meant for, which SDL frees as it makes the
  // new surface.
  SDL_RenderFlush(_renderer);
  const WindowPixels shown = PixelsOf(_window, _shared.get());
  const bool usable = shown.pixels != nullptr;
  void* pixels = shown.pixels;
  const int w = shown.w, h = shown.h, pitch = shown.pitch;
  if (!shown.error.empty()) Log::Error(shown.error);
  if (!usable) {
    // The old pixels may be gone: nothing is drawn until a later frame finds a surface.
    _followPending = true;
    _screenLost = true;
    _presentWhole = true;
  } else if (pixels == _surface->pixels && w == _surface->w && h == _surface->h && pitch == _surface->pitch) {
    return;
  }
  // The description is kept (the renderer draws on it) and pointed at the new pixels; SDL's
  // blits read the destination's size and pixels as they run.
  _surface->pixels = usable ? pixels : nullptr;
  _surface->w = usable ? w : 0;
  _surface->h = usable ? h : 0;
  _surface->pitch = usable ? pitch : 0;
  SDL_SetClipRect(_surface, nullptr);
  SDL_RenderSetViewport(_renderer, nullptr);
  _targetWidth = _surface->w;
  _targetHeight = _surface->h;
  _clipped = false;
  _screenLost = true;
  _presentWhole = true;
  _presented = {};
}

bool SdlRenderDevice::ScreenWasLost() {
  const bool lost = _screenLost;
  _screenLost = false;
  return lost;
}

void SdlRenderDevice::KeepPresentedCopy(bool on) {
  if (!_window || on == _keepPresented) return;
  _keepPresented = on;
  _presented = {};
  // The copy starts from a picture handed over whole.
  if (on) _presentWhole = true;
}

PixelImage SdlRenderDevice::PresentedCopy() {
  if (!_keepPresented) return {};
  // Pixels shared with the X server: what the window shows there, read back.
  if (_shared) {
    PixelImage shown = _shared->ReadBack(ReadPixels());
    if (!shown.Empty()) return shown;
  }
  return _presented;
}

void SdlRenderDevice::Release() {
  for (auto& [id, entry] : _textures) {
    DestroyCopies(entry);
    if (entry.texture) SDL_DestroyTexture(entry.texture);
  }
  _textures.clear();
  _texturesFromRuns = 0;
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
  // A picture that comes as runs is kept as them where runs are kept at all; anywhere else its
  // texture is written straight from them.
  if (image.InRuns() && TakeRuns(image)) return _nextId - 1;
  if (image.InRuns() && !image.Complete()) return 0;
  // ARGB8888 is the format SDL's software blitters have fast paths for (and the off-screen
  // surface's); RGBA32 would send every blend through the generic per-channel loop.
  // The software renderer keeps a streaming texture in the same surface as a static one, and
  // lets its pixels be read; they are converted straight into it, without a converted copy of
  // the picture on the way.
  // Opaque images are copied without blending, which is an order of magnitude cheaper in the
  // software renderer.
  const bool opaque = FullyOpaque(image);
  Entry entry{nullptr, opaque, image.width, image.height};
  entry.lockable = _software;
  if (!image.InRuns() && _software && _surface && EncodeRuns(image, entry)) {
    const TextureId id = _nextId++;
    _textures[id] = std::move(entry);
    return id;
  }
  SDL_Texture* tex = SDL_CreateTexture(_renderer, SDL_PIXELFORMAT_ARGB8888,
                                       _software ? SDL_TEXTUREACCESS_STREAMING : SDL_TEXTUREACCESS_STATIC,
                                       image.width, image.height);
  if (!tex) {
    Log::Error(std::string("Could not create a texture: ") + SDL_GetError());
    return 0;
  }
  void* pixels = nullptr;
  int pitch = 0;
  auto writeRuns = [&](std::uint8_t* out, int outPitch) {
    for (int y = 0; y < image.height; ++y)
      WriteRuns(image.runs.data() + image.rowStart[static_cast<std::size_t>(y)], 0, image.width,
                reinterpret_cast<std::uint32_t*>(out + static_cast<std::ptrdiff_t>(y) * outPitch));
  };
  if (_software && SDL_LockTexture(tex, nullptr, &pixels, &pitch) == 0) {
    if (image.InRuns())
      writeRuns(static_cast<std::uint8_t*>(pixels), pitch);
    else
      SDL_ConvertPixels(image.width, image.height, SDL_PIXELFORMAT_RGBA32, image.rgba.data(), image.width * 4,
                        SDL_PIXELFORMAT_ARGB8888, pixels, pitch);
    SDL_UnlockTexture(tex);
  } else if (image.InRuns()) {
    _convert.resize(static_cast<std::size_t>(image.width) * image.height * 4);
    writeRuns(_convert.data(), image.width * 4);
    SDL_UpdateTexture(tex, nullptr, _convert.data(), image.width * 4);
    if (_convert.size() > (1u << 20)) std::vector<std::uint8_t>().swap(_convert);
  } else {
    _convert.resize(image.rgba.size());
    SDL_ConvertPixels(image.width, image.height, SDL_PIXELFORMAT_RGBA32, image.rgba.data(), image.width * 4,
                      SDL_PIXELFORMAT_ARGB8888, _convert.data(), image.width * 4);
    SDL_UpdateTexture(tex, nullptr, _convert.data(), image.width * 4);
    // A large picture's scratch copy is not kept for the rest of the run.
    if (_convert.size() > (1u << 20)) std::vector<std::uint8_t>().swap(_convert);
  }
  SDL_SetTextureBlendMode(tex, opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  const TextureId id = _nextId++;
  entry.texture = tex;
  _textures[id] = std::move(entry);
  return id;
}

bool SdlRenderDevice::TakeRuns(const PixelImage& image) {
  const std::size_t count = static_cast<std::size_t>(image.width) * image.height;
  if (!_software || !_surface || count < static_cast<std::size_t>(kMinRunPixels) ||
      image.runs.size() > (count >> kRunsPerPixelShift) || !image.Complete())
    return false;
  Entry entry{nullptr, true, image.width, image.height};
  entry.lockable = true;
  entry.runs.reserve(image.runs.size());
  for (const PixelRun& run : image.runs) {
    entry.runs.push_back(Entry::Run{run.colour, run.length});
    entry.opaque = entry.opaque && (run.colour >> 24) == 255;
  }
  entry.rowStart = image.rowStart;
  _textures[_nextId++] = std::move(entry);
  return true;
}

bool SdlRenderDevice::EncodeRuns(const PixelImage& image, Entry& entry) {
  return EncodeRuns(image.rgba.data(), image.width * 4, false, entry);
}

bool SdlRenderDevice::EncodeRuns(const std::uint8_t* pixels, int pitch, bool argb, Entry& entry) {
  const std::size_t count = static_cast<std::size_t>(entry.width) * entry.height;
  if (count < static_cast<std::size_t>(kMinRunPixels)) return false;
  const std::size_t most = count >> kRunsPerPixelShift;
  std::vector<Entry::Run> runs;
  std::vector<std::uint32_t> rowStart;
  rowStart.reserve(static_cast<std::size_t>(entry.height) + 1);
  for (int y = 0; y < entry.height; ++y) {
    rowStart.push_back(static_cast<std::uint32_t>(runs.size()));
    const std::uint8_t* p = pixels + static_cast<std::ptrdiff_t>(y) * pitch;
    for (int x = 0; x < entry.width; ++x, p += 4) {
      std::uint32_t colour;
      if (argb) {
        std::memcpy(&colour, p, 4);
      } else {
        // RGBA32 bytes as the ARGB8888 pixel SDL's conversion makes of them.
        colour = (static_cast<std::uint32_t>(p[3]) << 24) | (static_cast<std::uint32_t>(p[0]) << 16) |
                 (static_cast<std::uint32_t>(p[1]) << 8) | p[2];
      }
      if (x > 0 && runs.back().colour == colour) {
        ++runs.back().length;
        continue;
      }
      if (runs.size() >= most) return false;
      runs.push_back(Entry::Run{colour, 1});
    }
  }
  rowStart.push_back(static_cast<std::uint32_t>(runs.size()));
  runs.shrink_to_fit();
  entry.runs = std::move(runs);
  entry.rowStart = std::move(rowStart);
  return true;
}

SDL_Texture* SdlRenderDevice::TextureOf(Entry& entry) {
  if (entry.runs.empty()) return entry.texture;
  entry.textureUsed = _frame;
  if (entry.texture) return entry.texture;
  SDL_Texture* tex =
      SDL_CreateTexture(_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, entry.width, entry.height);
  void* pixels = nullptr;
  int pitch = 0;
  if (!tex || SDL_LockTexture(tex, nullptr, &pixels, &pitch) != 0) {
    Log::Error(std::string("Could not create a texture: ") + SDL_GetError());
    if (tex) SDL_DestroyTexture(tex);
    return nullptr;
  }
  for (int y = 0; y < entry.height; ++y)
    WriteRuns(entry.runs.data() + entry.rowStart[static_cast<std::size_t>(y)], 0, entry.width,
              reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(pixels) + static_cast<std::ptrdiff_t>(y) * pitch));
  SDL_UnlockTexture(tex);
  SDL_SetTextureBlendMode(tex, entry.opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  entry.texture = tex;
  ++_texturesFromRuns;
  return tex;
}

bool SdlRenderDevice::CopyRunsInStrips(const Entry& entry, const SDL_Rect& source, float x, float y) {
  if (source.x < 0 || source.y < 0 || source.w <= 0 || source.h <= 0 || source.x + source.w > entry.width ||
      source.y + source.h > entry.height)
    return false;
  if (!_strip || _stripWidth < source.w) {
    if (_strip) SDL_DestroyTexture(_strip);
    _stripWidth = std::max(source.w, _stripWidth);
    _strip = SDL_CreateTexture(_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, _stripWidth, kStripRows);
    if (!_strip) {
      _stripWidth = 0;
      return false;
    }
  }
  _stripUsed = _frame;
  SDL_SetTextureBlendMode(_strip, entry.opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  SDL_SetTextureColorMod(_strip, 255, 255, 255);
  SDL_SetTextureAlphaMod(_strip, 255);
  // Each strip is placed where its rows lie in the whole copy, from the corner SDL's copy takes
  // (truncated), so every pixel is blended by the same copy at the same place.
  const int ix = static_cast<int>(x), iy = static_cast<int>(y);
  for (int top = 0; top < source.h; top += kStripRows) {
    const int rows = std::min(kStripRows, source.h - top);
    const SDL_Rect part{0, 0, source.w, rows};
    void* pixels = nullptr;
    int pitch = 0;
    // Locking waits for the copies of the strip already queued.
    if (SDL_LockTexture(_strip, &part, &pixels, &pitch) != 0) return false;
    for (int row = 0; row < rows; ++row)
      WriteRuns(entry.runs.data() + entry.rowStart[static_cast<std::size_t>(source.y + top + row)], source.x, source.w,
                reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(pixels) + static_cast<std::ptrdiff_t>(row) * pitch));
    SDL_UnlockTexture(_strip);
    const SDL_FRect to{static_cast<float>(ix), static_cast<float>(iy + top), static_cast<float>(source.w),
                       static_cast<float>(rows)};
    SDL_RenderCopyF(_renderer, _strip, &part, &to);
  }
  return true;
}

void SdlRenderDevice::DropUnusedCopies() {
  if (_strip && _frame - _stripUsed >= kUnusedCopyFrames) {
    SDL_DestroyTexture(_strip);
    _strip = nullptr;
    _stripWidth = 0;
  }
  if (!_surface) return;
  for (auto& [id, entry] : _textures) {
    if (entry.texture && !entry.runs.empty() && _frame - entry.textureUsed >= kUnusedCopyFrames) {
      SDL_DestroyTexture(entry.texture);
      entry.texture = nullptr;
      --_texturesFromRuns;
    }
    // On the off-screen surface a picture's two passes are worked out as it is drawn; the
    // pictures of both passes are only made for a target (the renderer's backdrop), and go
    // when that has been drawn.
    std::erase_if(entry.scaled, [&](const Entry::Scaled& copy) {
      if (!copy.keep || _frame - copy.lastUsed < kUnusedCopyFrames) return false;
      DestroyScaled(copy);
      return true;
    });
  }
}

bool SdlRenderDevice::CopyRunsOnSurface(const Entry& entry, const SDL_Rect& source, float x, float y) {
  if (entry.runs.empty()) return false;
  // Where the picture is opaque its pixels are written as they are, which is what SDL's copy
  // does; a row with translucent pixels goes through SDL's own blended copy, from a row of the
  // picture.
  SDL_Rect area, from;
  if (const Placement placed = PlaceCopy(entry, source, x, y, area, from); placed != Placement::kArea)
    return placed == Placement::kNothing;
  const int fromX = from.x, fromY = from.y;
  auto* base = static_cast<std::uint8_t*>(_surface->pixels);
  bool blending = false;
  SDL_Rect surfaceClip{};
  for (int row = 0; row < area.h; ++row) {
    const Entry::Run* runs = entry.runs.data() + entry.rowStart[static_cast<std::size_t>(fromY + row)];
    auto* line = reinterpret_cast<std::uint32_t*>(base + static_cast<std::ptrdiff_t>(area.y + row) * _surface->pitch) +
                 area.x;
    if (entry.opaque || RunsOpaque(runs, fromX, area.w)) {
      WriteRuns(runs, fromX, area.w, line);
      continue;
    }
    if (!blending) {
      if (!_runRow || _runRow->w < entry.width) {
        if (_runRow) SDL_FreeSurface(_runRow);
        _runRow = SDL_CreateRGBSurfaceWithFormat(0, entry.width, 1, 32, SDL_PIXELFORMAT_ARGB8888);
        if (!_runRow) return false;
        SDL_SetSurfaceBlendMode(_runRow, SDL_BLENDMODE_BLEND);
      }
      // The renderer sets the surface's clip for its own commands; it is put back after.
      SDL_GetClipRect(_surface, &surfaceClip);
      SDL_SetClipRect(_surface, nullptr);
      blending = true;
    }
    WriteRuns(runs, fromX, area.w, static_cast<std::uint32_t*>(_runRow->pixels));
    SDL_Rect from{0, 0, area.w, 1}, to{area.x, area.y + row, area.w, 1};
    SDL_BlitSurface(_runRow, &from, _surface, &to);
  }
  if (blending) SDL_SetClipRect(_surface, &surfaceClip);
  return true;
}

TextureId SdlRenderDevice::CaptureScreen() {
  const int width = Width(), height = Height();
  if (width <= 0 || height <= 0) return 0;
  SDL_Texture* target = SDL_GetRenderTarget(_renderer);
  SDL_SetRenderTarget(_renderer, nullptr);
  SDL_RenderFlush(_renderer);
  // Marked opaque: copied back as it is, never blended with what lies under it.
  Entry entry{nullptr, true, width, height};
  entry.lockable = _software;
  bool made = false;
  if (_surface && _surface->format->format == SDL_PIXELFORMAT_ARGB8888 && !SDL_MUSTLOCK(_surface)) {
    // The off-screen surface is read where it is, kept as runs where it has long ones.
    made = EncodeRuns(static_cast<const std::uint8_t*>(_surface->pixels), _surface->pitch, true, entry);
  }
  if (!made) {
    entry.texture = SDL_CreateTexture(_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
    void* pixels = nullptr;
    int pitch = 0;
    if (entry.texture && SDL_LockTexture(entry.texture, nullptr, &pixels, &pitch) == 0) {
      made = SDL_RenderReadPixels(_renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels, pitch) == 0;
      SDL_UnlockTexture(entry.texture);
    }
    if (!made && entry.texture) SDL_DestroyTexture(entry.texture);
    if (made) SDL_SetTextureBlendMode(entry.texture, SDL_BLENDMODE_NONE);
  }
  SDL_SetRenderTarget(_renderer, target);
  if (!made) return 0;
  const TextureId id = _nextId++;
  _textures[id] = std::move(entry);
  return id;
}

TextureId SdlRenderDevice::CapturePart(const DeviceRect& rect) {
  if (rect.w <= 0 || rect.h <= 0 || rect.x < 0 || rect.y < 0 || rect.x + rect.w > _targetWidth ||
      rect.y + rect.h > _targetHeight)
    return 0;
  SDL_RenderFlush(_renderer);
  Entry entry{nullptr, true, rect.w, rect.h};
  entry.lockable = _software;
  entry.texture = SDL_CreateTexture(_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, rect.w, rect.h);
  if (!entry.texture) return 0;
  void* pixels = nullptr;
  int pitch = 0;
  const SDL_Rect area{rect.x, rect.y, rect.w, rect.h};
  bool made = false;
  if (SDL_LockTexture(entry.texture, nullptr, &pixels, &pitch) == 0) {
    made = SDL_RenderReadPixels(_renderer, &area, SDL_PIXELFORMAT_ARGB8888, pixels, pitch) == 0;
    SDL_UnlockTexture(entry.texture);
  }
  if (!made) {
    SDL_DestroyTexture(entry.texture);
    return 0;
  }
  SDL_SetTextureBlendMode(entry.texture, SDL_BLENDMODE_NONE);
  const TextureId id = _nextId++;
  _textures[id] = std::move(entry);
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
  _onTexture = it != _textures.end();
  _clipped = false;
  if (!_onTexture && _followPending) FollowWindowSurface(false);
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
  if (it->second.texture) {
    SDL_DestroyTexture(it->second.texture);
    if (!it->second.runs.empty()) --_texturesFromRuns;
  }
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

void SdlRenderDevice::DropStaleScaledCopies() {
  // A copy drawn into a picture of its own (the backdrop, made once) or on a screen that was
  // left would otherwise stay as long as its picture; it is made again if it is drawn again.
  for (auto& [id, entry] : _textures)
    std::erase_if(entry.scaled, [&](const Entry::Scaled& copy) {
      if (_frame - copy.lastUsed < kScaledIdleFrames) return false;
      DestroyScaled(copy);
      return true;
    });
}

void SdlRenderDevice::DestroyScaled(const Entry::Scaled& copy) {
  if (copy.texture) SDL_DestroyTexture(copy.texture);
  if (copy.keep) SDL_DestroyTexture(copy.keep);
  if (copy.add) SDL_DestroyTexture(copy.add);
}

SdlRenderDevice::Entry::Scaled* SdlRenderDevice::ScaledCopy(Entry& entry, const DeviceRect& source, int width,
                                                           int height, ScaledKind kind) {
  auto isKind = [kind](const Entry::Scaled& copy) {
    switch (kind) {
      case ScaledKind::kPlain: return copy.texture != nullptr;
      case ScaledKind::kTwoPasses: return copy.keep != nullptr;
      case ScaledKind::kSampled: return !copy.columns.empty();
    }
    return false;
  };
  for (auto& copy : entry.scaled)
    if (copy.width == width && copy.height == height && copy.source.x == source.x && copy.source.y == source.y &&
        copy.source.w == source.w && copy.source.h == source.h && isKind(copy)) {
      copy.lastUsed = _frame;
      return &copy;
    }
  // Sizes not drawn for a while (an animation's in-between sizes) make room.
  std::erase_if(entry.scaled, [&](const Entry::Scaled& copy) {
    if (_frame - copy.lastUsed < 2) return false;
    DestroyScaled(copy);
    return true;
  });
  if (kind == ScaledKind::kSampled) {
    Entry::Scaled made{source, width, height, nullptr, _frame};
    made.columns = SampledIndices(source.w, width, false);
    made.rows = SampledIndices(source.h, height, true);
    if (made.columns.empty() || made.rows.empty()) return nullptr;
    entry.scaled.push_back(std::move(made));
    return &entry.scaled.back();
  }
  const bool twoPass = kind == ScaledKind::kTwoPasses;
  if (!TextureOf(entry)) return nullptr;
  SDL_Texture* copy = SDL_CreateTexture(_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, width, height);
  if (!copy) return nullptr;
  // Scaled by SDL's own nearest-pixel stretch without blending or tint, which picks the same
  // source pixels as its blending scaled copy.
  SDL_BlendMode mode = SDL_BLENDMODE_NONE;
  Entry::Scaled made{source, width, height, copy, _frame};
  // The two passes are all that a picture drawn in two passes needs. The scaled pixels are read
  // straight into the adding pass's texture and both passes are worked out in place, so no more
  // than two pictures of this size are held at any moment; the plain scaled copy is made again
  // only if the picture is also drawn tinted at this size.
  void* addPixels = nullptr;
  int addPitch = 0;
  {
    TargetScope into(_renderer, copy);
    SDL_GetTextureBlendMode(entry.texture, &mode);
    SDL_SetTextureBlendMode(entry.texture, SDL_BLENDMODE_NONE);
    SDL_SetTextureColorMod(entry.texture, 255, 255, 255);
    SDL_SetTextureAlphaMod(entry.texture, 255);
    const SDL_Rect src{source.x, source.y, source.w, source.h};
    SDL_RenderCopy(_renderer, entry.texture, &src, nullptr);
    SDL_SetTextureBlendMode(entry.texture, mode);
    if (twoPass) {
      made.add = SDL_CreateTexture(_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
      if (made.add && (SDL_LockTexture(made.add, nullptr, &addPixels, &addPitch) != 0 ||
                       SDL_RenderReadPixels(_renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, addPixels, addPitch) != 0)) {
        if (addPixels) SDL_UnlockTexture(made.add);
        addPixels = nullptr;
      }
    }
  }
  SDL_SetTextureBlendMode(copy, mode);
  if (twoPass) {
    SDL_DestroyTexture(made.texture);
    made.texture = nullptr;
    void* keepPixels = nullptr;
    int keepPitch = 0;
    if (addPixels) {
      made.keep = SDL_CreateTexture(_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
      if (made.keep && SDL_LockTexture(made.keep, nullptr, &keepPixels, &keepPitch) != 0) keepPixels = nullptr;
    }
    if (keepPixels) {
      for (int y = 0; y < height; ++y) {
        auto* add = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(addPixels) + static_cast<std::size_t>(y) * addPitch);
        auto* keep = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(keepPixels) + static_cast<std::size_t>(y) * keepPitch);
        for (int x = 0; x < width; ++x) {
          const std::uint32_t p = add[x];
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
          keep[x] = 0xff000000u | (k << 16) | (k << 8) | k;
          add[x] = 0xff000000u | (r << 16) | (g << 8) | b;
        }
      }
      SDL_UnlockTexture(made.keep);
      SDL_UnlockTexture(made.add);
      SDL_SetTextureBlendMode(made.keep, SDL_BLENDMODE_MOD);
      SDL_SetTextureBlendMode(made.add, SDL_BLENDMODE_ADD);
    } else {
      if (addPixels) SDL_UnlockTexture(made.add);
      DestroyScaled(made);
      return nullptr;
    }
  }
  entry.scaled.push_back(std::move(made));
  return &entry.scaled.back();
}

std::vector<int> SdlRenderDevice::SampledIndices(int count, int drawn, bool rows) {
  // A line of pixels numbered 0 .. count - 1, scaled by the same SDL copy as a picture, tells
  // which source pixel each drawn one comes from; the columns of a nearest-pixel stretch depend
  // only on the two widths (the rows on the two heights).
  const int sw = rows ? 1 : count, sh = rows ? count : 1, dw = rows ? 1 : drawn, dh = rows ? drawn : 1;
  SDL_Texture* numbers = SDL_CreateTexture(_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, sw, sh);
  SDL_Texture* scaled = SDL_CreateTexture(_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, dw, dh);
  std::vector<int> indices;
  void* pixels = nullptr;
  int pitch = 0;
  if (numbers && scaled && SDL_LockTexture(numbers, nullptr, &pixels, &pitch) == 0) {
    for (int i = 0; i < count; ++i) {
      auto* at = static_cast<std::uint8_t*>(pixels) + (rows ? static_cast<std::size_t>(i) * pitch : i * 4u);
      const std::uint32_t value = 0xff000000u | static_cast<std::uint32_t>(i);
      std::memcpy(at, &value, 4);
    }
    SDL_UnlockTexture(numbers);
    TargetScope into(_renderer, scaled);
    SDL_SetTextureBlendMode(numbers, SDL_BLENDMODE_NONE);
    std::vector<std::uint32_t> read(static_cast<std::size_t>(drawn));
    if (SDL_RenderCopy(_renderer, numbers, nullptr, nullptr) == 0 &&
        SDL_RenderReadPixels(_renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, read.data(), dw * 4) == 0) {
      indices.resize(read.size());
      for (std::size_t i = 0; i < read.size(); ++i) indices[i] = static_cast<int>(read[i] & 0xffffffu);
      if (std::any_of(indices.begin(), indices.end(), [count](int v) { return v >= count; })) indices.clear();
    }
  }
  if (numbers) SDL_DestroyTexture(numbers);
  if (scaled) SDL_DestroyTexture(scaled);
  return indices;
}

SDL_Texture* SdlRenderDevice::Shaded(Entry& entry, Color32 shade) {
  const std::uint32_t key = (static_cast<std::uint32_t>(shade.r) << 16) | (shade.g << 8) | shade.b;
  for (const auto& [k, copy] : entry.shaded)
    if (k == key) return copy;
  // A face of a box shows one of a handful of shades; a picture on many differently lit faces
  // (a turning piece) keeps the modulating path rather than a copy per angle.
  if (entry.shaded.size() >= 8 || !TextureOf(entry)) return nullptr;
  SDL_Texture* copy =
      SDL_CreateTexture(_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, entry.width, entry.height);
  if (!copy) return nullptr;
  // The copy is made by SDL's own modulating copy, so its pixels are the ones the modulating
  // triangle loop would have written (both multiply each channel and divide by 255).
  {
    TargetScope into(_renderer, copy);
    SDL_SetTextureColorMod(entry.texture, shade.r, shade.g, shade.b);
    SDL_SetTextureAlphaMod(entry.texture, 255);
    SDL_RenderCopy(_renderer, entry.texture, nullptr, nullptr);
    SDL_SetTextureColorMod(entry.texture, 255, 255, 255);
  }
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
  _clipped = rect != nullptr;
  if (!rect) {
    SDL_RenderSetClipRect(_renderer, nullptr);
    return;
  }
  SDL_Rect r{rect->x, rect->y, rect->w < 0 ? 0 : rect->w, rect->h < 0 ? 0 : rect->h};
  _clip = r;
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
    if (it == _textures.end() || !TextureOf(it->second)) return;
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
  SDL_Rect src = source ? SDL_Rect{source->x, source->y, source->w, source->h} : SDL_Rect{0, 0, entry.width, entry.height};
  SDL_FRect dst{x, y, w, h};
  // The software renderer places a copy at whole pixels, truncating the rectangle.
  const int dw = static_cast<int>(w), dh = static_cast<int>(h);
  const bool plain = tint.r == 255 && tint.g == 255 && tint.b == 255 && tint.a == 255;
  // A picture kept as runs is copied from them where it can be: untinted, or tinted on the
  // surface, and untinted in strips onto a target. Anything else takes its texture.
  if (!entry.runs.empty() && dw == src.w && dh == src.h) {
    if (plain ? CopyRunsOnSurface(entry, src, x, y) : BlendCopyOnSurface(entry, src, x, y, tint)) return;
    if (plain && CopyRunsInStrips(entry, src, x, y)) return;
  }
  SDL_Texture* tex = nullptr;  // a copy scaled beforehand; else the picture itself
  if (_software && dw > 0 && dh > 0 && (dw != src.w || dh != src.h)) {
    // A copy reaching past the edge of the target SDL itself scales beforehand and then copies
    // straight, which is what the plain scaled copy does.
    const int ix = static_cast<int>(x), iy = static_cast<int>(y);
    const bool inside = ix >= 0 && iy >= 0 && ix + dw <= _targetWidth && iy + dh <= _targetHeight;
    const bool twoPass = inside && !UsesScaledCopy(entry, tint);
    const DeviceRect from{src.x, src.y, src.w, src.h};
    // On the off-screen surface both passes are worked out from the picture itself.
    if (twoPass && entry.lockable && BlendsOnSurface() && src.x >= 0 && src.y >= 0 && src.x + src.w <= entry.width &&
        src.y + src.h <= entry.height) {
      if (Entry::Scaled* sampling = ScaledCopy(entry, from, dw, dh, ScaledKind::kSampled);
          sampling && KeepAddSampledOnSurface(entry, *sampling, x, y))
        return;
    }
    if (Entry::Scaled* copy =
            ScaledCopy(entry, from, dw, dh, twoPass ? ScaledKind::kTwoPasses : ScaledKind::kPlain)) {
      src = SDL_Rect{0, 0, dw, dh};
      dst.w = static_cast<float>(dw);
      dst.h = static_cast<float>(dh);
      if (twoPass) {
        if (KeepAddOnSurface(*copy, x, y)) return;
        SDL_RenderCopyF(_renderer, copy->keep, &src, &dst);
        SDL_RenderCopyF(_renderer, copy->add, &src, &dst);
        return;
      }
      tex = copy->texture;
    }
  }
  // A tinted translucent picture copied pixel for pixel onto the screen: SDL's modulating blend
  // takes a pixel at a time and several divisions; a full-screen fade costs most of a frame.
  if (_software && !plain && !tex && static_cast<int>(dst.w) == src.w && static_cast<int>(dst.h) == src.h &&
      BlendCopyOnSurface(entry, src, x, y, tint))
    return;
  if (!tex) tex = TextureOf(entry);
  if (!tex) return;
  // A white tint leaves the copy unmodulated (SDL drops the modulation flags at 255).
  SDL_SetTextureColorMod(tex, tint.r, tint.g, tint.b);
  SDL_SetTextureAlphaMod(tex, tint.a);
  SDL_RenderCopyF(_renderer, tex, &src, &dst);
}

bool SdlRenderDevice::BlendsOnSurface() const {
  return _surface && !_onTexture && _surface->format->format == SDL_PIXELFORMAT_ARGB8888 && !SDL_MUSTLOCK(_surface);
}

bool SdlRenderDevice::SurfaceArea(int x, int y, int w, int h, SDL_Rect& area) const {
  area = SDL_Rect{};
  if (!BlendsOnSurface()) return false;
  const SDL_Rect r{x, y, w, h};
  const SDL_Rect surfaceRect{0, 0, _surface->w, _surface->h};
  if (!SDL_IntersectRect(&r, &surfaceRect, &area)) return true;
  if (_clipped) {
    const SDL_Rect within = area;
    if (!SDL_IntersectRect(&within, &_clip, &area)) area = SDL_Rect{};
  }
  return true;
}

bool SdlRenderDevice::BlendFillOnSurface(float x, float y, float w, float h, Color32 c) {
  // Only the off-screen surface, whose pixels are ours to reach; a fill too thin for a pixel
  // keeps SDL's own rules. The software renderer truncates the rectangle to whole pixels, then
  // clips it.
  SDL_Rect area;
  if (w < 1 || h < 1 ||
      !SurfaceArea(static_cast<int>(x), static_cast<int>(y), static_cast<int>(w), static_cast<int>(h), area))
    return false;
  if (area.w <= 0 || area.h <= 0) return true;
  // What is queued is drawn first, so the blend sees the pixels it would have seen in order.
  SDL_RenderFlush(_renderer);
  auto mul = [](std::uint32_t v, std::uint32_t f) { return v * f / 255; };
  const std::uint32_t premultiplied = (static_cast<std::uint32_t>(c.a) << 24) | (mul(c.r, c.a) << 16) |
                                      (mul(c.g, c.a) << 8) | mul(c.b, c.a);
  auto* base = static_cast<std::uint8_t*>(_surface->pixels);
  const bool wide = HasWideVectors();
  for (int row = area.y; row < area.y + area.h; ++row) {
    auto* line = reinterpret_cast<std::uint32_t*>(base + static_cast<std::ptrdiff_t>(row) * _surface->pitch) + area.x;
    BlendRow(line, area.w, premultiplied, 255u - c.a, wide);
  }
  return true;
}

SdlRenderDevice::Placement SdlRenderDevice::PlaceCopy(const Entry& entry, const SDL_Rect& source, float x, float y,
                                                      SDL_Rect& area, SDL_Rect& from) {
  if (source.x < 0 || source.y < 0 || source.x + source.w > entry.width || source.y + source.h > entry.height)
    return Placement::kNotHere;
  // As SDL places an unscaled copy: the corner truncated, then the rectangle clipped, the
  // source moved with it.
  const int ix = static_cast<int>(x), iy = static_cast<int>(y);
  if (!SurfaceArea(ix, iy, source.w, source.h, area)) return Placement::kNotHere;
  if (area.w <= 0 || area.h <= 0) return Placement::kNothing;
  // What is queued is drawn first, so the copy lands over what it would have in order.
  SDL_RenderFlush(_renderer);
  from = SDL_Rect{source.x + area.x - ix, source.y + area.y - iy, area.w, area.h};
  return Placement::kArea;
}

bool SdlRenderDevice::BlendCopyOnSurface(Entry& entry, const SDL_Rect& source, float x, float y, Color32 tint) {
  if (!entry.lockable || entry.opaque) return false;
  SDL_Rect area, from;
  if (const Placement placed = PlaceCopy(entry, source, x, y, area, from); placed != Placement::kArea)
    return placed == Placement::kNothing;
  auto* base = static_cast<std::uint8_t*>(_surface->pixels);
  const bool wide = HasWideVectors();
  // A picture kept as runs blends each run as one colour: the tint and the run's alpha give it
  // the same premultiplied colour for every pixel, and the blend of a fill with it rounds as the
  // modulating blend does (each product divided by 255 and truncated).
  if (!entry.runs.empty()) {
    auto mul = [](std::uint32_t a, std::uint32_t b) { return a * b / 255; };
    for (int row = 0; row < area.h; ++row) {
      auto* line =
          reinterpret_cast<std::uint32_t*>(base + static_cast<std::ptrdiff_t>(area.y + row) * _surface->pitch) + area.x;
      ForRuns(entry.runs.data() + entry.rowStart[static_cast<std::size_t>(from.y + row)], from.x, area.w,
              [&](int at, int n, std::uint32_t colour) {
                const std::uint32_t a = mul(colour >> 24, tint.a);
                if (a == 0) return;
                const std::uint32_t premultiplied = (a << 24) | (mul(mul((colour >> 16) & 255, tint.r), a) << 16) |
                                                    (mul(mul((colour >> 8) & 255, tint.g), a) << 8) |
                                                    mul(mul(colour & 255, tint.b), a);
                if (a == 255)
                  FillPixels(line + at, n, premultiplied);
                else
                  BlendRow(line + at, n, premultiplied, 255 - a, wide);
              });
    }
    return true;
  }
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(entry.texture, &from, &pixels, &pitch) != 0) return false;
  for (int row = 0; row < area.h; ++row) {
    auto* line =
        reinterpret_cast<std::uint32_t*>(base + static_cast<std::ptrdiff_t>(area.y + row) * _surface->pitch) + area.x;
    const auto* in = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(pixels) +
                                                            static_cast<std::ptrdiff_t>(row) * pitch);
    BlendModulatedRow(line, in, area.w, tint, wide);
  }
  SDL_UnlockTexture(entry.texture);
  return true;
}

bool SdlRenderDevice::KeepAddOnSurface(const Entry::Scaled& copy, float x, float y) {
  const int ix = static_cast<int>(x), iy = static_cast<int>(y);
  SDL_Rect area;
  if (!SurfaceArea(ix, iy, copy.width, copy.height, area)) return false;
  if (area.w <= 0 || area.h <= 0) return true;
  SDL_RenderFlush(_renderer);
  const SDL_Rect from{area.x - ix, area.y - iy, area.w, area.h};
  void* keepPixels = nullptr;
  void* addPixels = nullptr;
  int keepPitch = 0, addPitch = 0;
  if (SDL_LockTexture(copy.keep, &from, &keepPixels, &keepPitch) != 0) return false;
  if (SDL_LockTexture(copy.add, &from, &addPixels, &addPitch) != 0) {
    SDL_UnlockTexture(copy.keep);
    return false;
  }
  auto* base = static_cast<std::uint8_t*>(_surface->pixels);
  const bool wide = HasWideVectors();
  for (int row = 0; row < area.h; ++row) {
    auto* line =
        reinterpret_cast<std::uint32_t*>(base + static_cast<std::ptrdiff_t>(area.y + row) * _surface->pitch) + area.x;
    const auto* keep = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(keepPixels) +
                                                              static_cast<std::ptrdiff_t>(row) * keepPitch);
    const auto* add = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(addPixels) +
                                                             static_cast<std::ptrdiff_t>(row) * addPitch);
    KeepAddRow(line, keep, add, area.w, wide);
  }
  SDL_UnlockTexture(copy.add);
  SDL_UnlockTexture(copy.keep);
  return true;
}

bool SdlRenderDevice::KeepAddSampledOnSurface(Entry& entry, const Entry::Scaled& sampling, float x, float y) {
  const int ix = static_cast<int>(x), iy = static_cast<int>(y);
  SDL_Rect area;
  if (!SurfaceArea(ix, iy, sampling.width, sampling.height, area)) return false;
  if (area.w <= 0 || area.h <= 0) return true;
  SDL_RenderFlush(_renderer);
  const SDL_Rect from{sampling.source.x, sampling.source.y, sampling.source.w, sampling.source.h};
  void* pixels = nullptr;
  int pitch = 0;
  // A picture kept as runs gives each source row from them.
  const bool fromRuns = !entry.runs.empty();
  if (fromRuns) {
    _runScratch.resize(static_cast<std::size_t>(from.w));
  } else if (SDL_LockTexture(entry.texture, &from, &pixels, &pitch) != 0) {
    return false;
  }
  _sampledRow.resize(static_cast<std::size_t>(area.w));
  const int* columns = sampling.columns.data() + (area.x - ix);
  auto* base = static_cast<std::uint8_t*>(_surface->pixels);
  const bool wide = HasWideVectors();
  int gathered = -1;  // the source row in _sampledRow; an enlarged picture repeats rows
  for (int row = 0; row < area.h; ++row) {
    const int sourceRow = sampling.rows[static_cast<std::size_t>(area.y + row - iy)];
    if (sourceRow != gathered) {
      const std::uint32_t* in = _runScratch.data();
      if (fromRuns)
        WriteRuns(entry.runs.data() + entry.rowStart[static_cast<std::size_t>(from.y + sourceRow)], from.x, from.w,
                  _runScratch.data());
      else
        in = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(pixels) +
                                                    static_cast<std::ptrdiff_t>(sourceRow) * pitch);
      for (int i = 0; i < area.w; ++i) _sampledRow[static_cast<std::size_t>(i)] = in[columns[i]];
      gathered = sourceRow;
    }
    auto* line =
        reinterpret_cast<std::uint32_t*>(base + static_cast<std::ptrdiff_t>(area.y + row) * _surface->pitch) + area.x;
    SampledKeepAddRow(line, _sampledRow.data(), area.w, wide);
  }
  if (!fromRuns) SDL_UnlockTexture(entry.texture);
  return true;
}

void SdlRenderDevice::FillRect(float x, float y, float w, float h, Color32 c) {
  // SDL's blended fill takes a pixel at a time; a full-screen dim layer costs most of a frame.
  if (_software && c.a > 0 && c.a < 255 && BlendFillOnSurface(x, y, w, h, c)) return;
  SDL_SetRenderDrawColor(_renderer, c.r, c.g, c.b, c.a);
  const SDL_FRect r{x, y, w, h};
  if (c.a == 255) SDL_SetRenderDrawBlendMode(_renderer, SDL_BLENDMODE_NONE);
  SDL_RenderFillRectF(_renderer, &r);
  if (c.a == 255) SDL_SetRenderDrawBlendMode(_renderer, SDL_BLENDMODE_BLEND);
}

void SdlRenderDevice::Finish() { SDL_RenderFlush(_renderer); }

void SdlRenderDevice::Present() {
  if (_window) {
    UpdateWindow(nullptr, -1);
  } else {
    // A window's drawable size may have changed since the last frame.
    if (!SDL_GetRenderTarget(_renderer)) {
      _targetWidth = Width();
      _targetHeight = Height();
    }
    SDL_RenderPresent(_renderer);
  }
  EndFrame();
}

void SdlRenderDevice::PresentChanged(const DeviceRect* rects, int count) {
  if (!_window) {
    Present();
    return;
  }
  UpdateWindow(rects, count);
  EndFrame();
}

void SdlRenderDevice::UpdateWindow(const DeviceRect* rects, int count) {
  SDL_RenderFlush(_renderer);
  if (_followPending) {
    FollowWindowSurface(true);
    return;
  }
  const SDL_Rect screen{0, 0, _surface->w, _surface->h};
  std::vector<SDL_Rect> parts;
  if (!_presentWhole && count >= 0) {
    parts.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      const SDL_Rect r{rects[i].x, rects[i].y, rects[i].w, rects[i].h};
      SDL_Rect within;
      if (SDL_IntersectRect(&r, &screen, &within)) parts.push_back(within);
    }
  }
  const bool whole = _presentWhole || count < 0;
  int result = 0;
  if (_shared && _surface->pixels) {
    if (whole)
      _shared->Put(&screen, 1);
    else
      _shared->Put(parts.data(), static_cast<int>(parts.size()));
  } else if (_shared) {
    result = -1;
  } else if (whole) {
    result = SDL_UpdateWindowSurface(_window);
  } else if (!parts.empty()) {
    result = SDL_UpdateWindowSurfaceRects(_window, parts.data(), static_cast<int>(parts.size()));
  }
  if (result != 0) {
    // The surface went with a window event not yet seen; the next frame is drawn whole on the
    // new one.
    FollowWindowSurface(true);
    return;
  }
  _presentWhole = false;
  if (!_keepPresented) return;
  if (whole) {
    _presented = ReadPixels();
    return;
  }
  if (_presented.width != _surface->w || _presented.height != _surface->h) return;
  for (const SDL_Rect& r : parts) {
    const auto* from = static_cast<const std::uint8_t*>(_surface->pixels) + static_cast<std::ptrdiff_t>(r.y) * _surface->pitch + r.x * 4;
    std::uint8_t* to = _presented.rgba.data() + (static_cast<std::size_t>(r.y) * _presented.width + r.x) * 4;
    SDL_ConvertPixels(r.w, r.h, SDL_PIXELFORMAT_ARGB8888, from, _surface->pitch, SDL_PIXELFORMAT_RGBA32, to,
                      _presented.width * 4);
  }
}

void SdlRenderDevice::EndFrame() {
  ++_frame;
  if (_frame % kScaledLookEvery == 0) DropStaleScaledCopies();
  DropUnusedCopies();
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

TextureId SdlRenderDevice::CreateTextureFromRows(int width, int height, const RowFiller& rows) {
  if (width <= 0 || height <= 0) return 0;
  // Each band is converted into the texture as it comes; the picture is opaque when every band is.
  SDL_Texture* tex = SDL_CreateTexture(_renderer, SDL_PIXELFORMAT_ARGB8888,
                                       _software ? SDL_TEXTUREACCESS_STREAMING : SDL_TEXTUREACCESS_STATIC, width, height);
  if (!tex) {
    Log::Error(std::string("Could not create a texture: ") + SDL_GetError());
    return 0;
  }
  constexpr int kBand = 32;
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  std::vector<std::uint8_t> band(stride * static_cast<std::size_t>(std::min(kBand, height)));
  std::vector<std::uint8_t> converted(band.size());
  bool opaque = true;
  for (int y = 0; y < height; y += kBand) {
    const int count = std::min(kBand, height - y);
    if (!rows(y, count, band.data())) {
      SDL_DestroyTexture(tex);
      return 0;
    }
    for (std::size_t i = 3; opaque && i < stride * static_cast<std::size_t>(count); i += 4) opaque = band[i] == 255;
    SDL_ConvertPixels(width, count, SDL_PIXELFORMAT_RGBA32, band.data(), width * 4, SDL_PIXELFORMAT_ARGB8888,
                      converted.data(), width * 4);
    const SDL_Rect area{0, y, width, count};
    SDL_UpdateTexture(tex, &area, converted.data(), width * 4);
  }
  SDL_SetTextureBlendMode(tex, opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  Entry entry{tex, opaque, width, height};
  entry.lockable = _software;
  const TextureId id = _nextId++;
  _textures[id] = std::move(entry);
  return id;
}

bool SdlRenderDevice::ReadPixelRows(int y, int count, std::uint8_t* rgba) {
  if (y < 0 || count <= 0 || y + count > Height()) return false;
  const SDL_Rect rows{0, y, Width(), count};
  if (SDL_RenderReadPixels(_renderer, &rows, SDL_PIXELFORMAT_RGBA32, rgba, Width() * 4) != 0) {
    Log::Error(std::string("Could not read the frame back: ") + SDL_GetError());
    return false;
  }
  return true;
}

}  // namespace Engine
