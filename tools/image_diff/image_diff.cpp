// Compares two pictures of the same size: how many pixels differ and by how many levels a
// channel differs at most, so a drawing change can show it only moved blending rounding.
//
//   mb_image_diff A.png B.png [MAX_LEVELS]
//
// Exit code 0 when no channel differs by more than MAX_LEVELS (default 0), 1 when one does,
// 2 when a picture cannot be read or the sizes differ.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/platform/image_io.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: mb_image_diff A.png B.png [MAX_LEVELS]\n");
    return 2;
  }
  std::string error;
  auto a = Engine::ImageIO::Load(argv[1], &error);
  if (!a) {
    std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
    return 2;
  }
  auto b = Engine::ImageIO::Load(argv[2], &error);
  if (!b) {
    std::fprintf(stderr, "%s: %s\n", argv[2], error.c_str());
    return 2;
  }
  if (a->width != b->width || a->height != b->height) {
    std::fprintf(stderr, "sizes differ: %dx%d and %dx%d\n", a->width, a->height, b->width, b->height);
    return 2;
  }
  const int allowed = argc > 3 ? std::atoi(argv[3]) : 0;
  long differing = 0;
  int worst = 0;
  int x0 = a->width, y0 = a->height, x1 = -1, y1 = -1;
  int channelWorst[4] = {0, 0, 0, 0};
  for (std::size_t i = 0; i < a->rgba.size(); i += 4) {
    int pixelWorst = 0;
    for (int c = 0; c < 4; ++c) {
      const int d = std::abs(a->rgba[i + c] - b->rgba[i + c]);
      pixelWorst = std::max(pixelWorst, d);
      channelWorst[c] = std::max(channelWorst[c], d);
    }
    if (!pixelWorst) continue;
    ++differing;
    worst = std::max(worst, pixelWorst);
    const int x = static_cast<int>((i / 4) % a->width), y = static_cast<int>((i / 4) / a->width);
    x0 = std::min(x0, x);
    y0 = std::min(y0, y);
    x1 = std::max(x1, x);
    y1 = std::max(y1, y);
  }
  std::printf("%ld of %d pixels differ, by at most %d levels in a channel", differing, a->width * a->height, worst);
  if (differing)
    std::printf(" (red %d, green %d, blue %d, alpha %d), within x %d-%d, y %d-%d", channelWorst[0], channelWorst[1],
                channelWorst[2], channelWorst[3], x0, x1, y0, y1);
  std::printf("\n");
  return worst > allowed ? 1 : 0;
}
