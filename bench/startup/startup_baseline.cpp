// The smallest program that draws a frame with a line of Korean text through SDL and SDL_ttf:
// headless (the software renderer into a 1920 x 1080 ARGB8888 surface, as the game's headless
// back end) or in a window with the software renderer (as the game under a virtual display).
// Prints "first frame drawn" once the frame is presented; the start-up benchmark times the game
// against it.
//
//   startup_baseline FONT_FILE [--window]
#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: startup_baseline FONT_FILE [--window]\n");
    return 2;
  }
  const bool window = argc > 2 && std::strcmp(argv[2], "--window") == 0;
  const int width = 1920, height = 1080;
  if (SDL_Init(window ? SDL_INIT_VIDEO | SDL_INIT_EVENTS : 0) != 0 || TTF_Init() != 0) {
    std::fprintf(stderr, "start-up failed: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* win = nullptr;
  SDL_Surface* target = nullptr;
  SDL_Renderer* renderer = nullptr;
  if (window) {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    win = SDL_CreateWindow("baseline", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height, 0);
    if (win) renderer = SDL_CreateRenderer(win, -1, SDL_RENDERER_SOFTWARE);
  } else {
    target = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (target) renderer = SDL_CreateSoftwareRenderer(target);
  }
  TTF_Font* font = TTF_OpenFont(argv[1], 40);
  if (!renderer || !font) {
    std::fprintf(stderr, "start-up failed: %s\n", SDL_GetError());
    return 1;
  }
  const SDL_Color ink{30, 30, 40, 255};
  SDL_Surface* text = TTF_RenderUTF8_Blended(font, "\xEC\x95\x88\xEB\x85\x95\xED\x95\x98\xEC\x84\xB8\xEC\x9A\x94", ink);
  SDL_Texture* texture = text ? SDL_CreateTextureFromSurface(renderer, text) : nullptr;
  SDL_SetRenderDrawColor(renderer, 245, 242, 230, 255);
  SDL_RenderClear(renderer);
  if (texture) {
    const SDL_Rect dst{100, 100, text->w, text->h};
    SDL_RenderCopy(renderer, texture, nullptr, &dst);
  }
  SDL_RenderPresent(renderer);
  std::printf("first frame drawn\n");
  std::fflush(stdout);
  if (texture) SDL_DestroyTexture(texture);
  if (text) SDL_FreeSurface(text);
  TTF_CloseFont(font);
  SDL_DestroyRenderer(renderer);
  if (target) SDL_FreeSurface(target);
  if (win) SDL_DestroyWindow(win);
  TTF_Quit();
  SDL_Quit();
  return 0;
}
