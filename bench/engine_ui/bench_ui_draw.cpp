// One 1920 x 1080 frame of 300 interface widgets (images and texts on a canvas) over 100
// flat-shaded boxes, drawn by the headless software renderer. Reported as a fraction of a 60 Hz
// frame (16.7 ms) and as a ratio against the cheapest full frame, one opaque full-screen copy,
// measured in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include "engine/core/world.h"
#include "engine/platform/platform.h"
#include "engine/render/camera.h"
#include "engine/render/mesh.h"
#include "engine/render/renderer.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_graph.h"

using namespace Engine;

namespace {

double g_baseline = 0, g_full = 0;

void Setup() {
  if (!Platform::Current()) Platform::Install(CreateHeadlessPlatform(1920, 1080));
  Renderer::Install();
  UiGraph::Install();
  World::Reset();
}

RectTransform* Place(SceneObject* o, Vec2 at, Vec2 size) {
  auto* rt = dynamic_cast<RectTransform*>(o->GetTransform());
  rt->anchorMin = rt->anchorMax = rt->pivot = Vec2(0);
  rt->anchoredPosition = at;
  rt->sizeDelta = size;
  return rt;
}

void BuildScene() {
  SceneObject* cam = World::CreateObject("Camera");
  auto* c = cam->AddComponent<Camera>();
  c->isMain = true;
  cam->GetTransform()->SetRotation(Math::Euler(40, 45, 0));
  cam->GetTransform()->SetPosition(cam->GetTransform()->Rotation() * Vec3(0, 0, -30));
  for (int i = 0; i < 100; ++i) {
    SceneObject* b = World::CreateObject("Box");
    b->GetTransform()->SetPosition(Vec3(-9 + 2 * (i % 10), 0.5f, -9 + 2 * (i / 10)));
    b->AddComponent<MeshFilter>();
    b->AddComponent<MeshRenderer>()->material = Material::Create(Vec4(0.3f + 0.005f * i, 0.5f, 0.8f, 1));
  }
  SceneObject* canvas = CreateUiObject("Canvas");
  canvas->AddComponent<Canvas>();
  // 20 rows of 15 widgets: two thirds small images (buttons, icons), one third labels.
  for (int i = 0; i < 300; ++i) {
    SceneObject* w = CreateUiObject("W", canvas);
    Place(w, Vec2(20 + 126 * (i % 15), 20 + 52 * (i / 15)), Vec2(110, 44));
    if (i % 3 == 2) {
      auto* t = w->AddComponent<Text>();
      t->text = "항목 " + std::to_string(i);
      t->fontSize = 24;
      t->color = Vec4(0.1f, 0.1f, 0.1f, 1);
    } else {
      w->AddComponent<Image>()->color = Vec4(1, 1, 1, i % 2 ? 1.0f : 0.8f);
    }
  }
}

void BM_FullScreenCopy(benchmark::State& state) {
  Setup();
  PixelImage img;
  img.width = 1920;
  img.height = 1080;
  img.rgba.assign(static_cast<std::size_t>(1920) * 1080 * 4, 200);
  for (std::size_t i = 3; i < img.rgba.size(); i += 4) img.rgba[i] = 255;  // opaque: a plain copy
  RenderDevice& d = Platform::Current()->Device();
  const TextureId tex = d.CreateTexture(img);
  double total = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    d.DrawTexture(tex, nullptr, 0, 0, 1920, 1080, {255, 255, 255, 255});
    d.Present();  // runs the queued drawing
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  d.DestroyTexture(tex);
  g_baseline = total / static_cast<double>(state.iterations());
  state.counters["fraction_of_60hz_frame"] = g_baseline * 60.0;
}
BENCHMARK(BM_FullScreenCopy)->Unit(benchmark::kMillisecond);

void BM_UiOverBoxes(benchmark::State& state) {
  Setup();
  BuildScene();
  Renderer::RenderFrame(false);  // warm the text cache, as every later frame finds it
  double total = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    Renderer::RenderFrame(true);  // presenting runs the queued drawing
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  g_full = total / static_cast<double>(state.iterations());
  state.counters["fraction_of_60hz_frame"] = g_full * 60.0;
  World::Reset();
}
BENCHMARK(BM_UiOverBoxes)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_full > 0) std::printf("ratio frame/60Hz budget: %.3f (%.2f ms)\n", g_full * 60.0, g_full * 1000.0);
  if (g_full > 0 && g_baseline > 0) std::printf("ratio frame/full-screen copy: %.2f\n", g_full / g_baseline);
  return 0;
}
