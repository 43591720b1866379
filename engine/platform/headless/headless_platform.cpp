// The headless back end: an off-screen software device and no events of its own; every pointer
// press and key a headless run sees comes through the input injection API.
#include "engine/core/log.h"
#include "engine/platform/platform.h"
#include "engine/platform/sdl/offscreen_device.h"

namespace Engine {

namespace {

class HeadlessPlatform final : public Platform {
 public:
  explicit HeadlessPlatform(std::unique_ptr<RenderDevice> device) : _device(std::move(device)) {}
  const char* Name() const override { return "headless"; }
  RenderDevice& Device() override { return *_device; }
  void PollEvents(std::vector<PlatformEvent>&) override {}
  void SetTextInput(bool active, Vec4) override { _textInput = active; }
  bool TextInputActive() const override { return _textInput; }

 private:
  std::unique_ptr<RenderDevice> _device;
  bool _textInput = false;
};

}  // namespace

std::unique_ptr<Platform> CreateHeadlessPlatform(int width, int height) {
  auto device = CreateOffscreenDevice(width, height);
  if (!device) return nullptr;
  return std::make_unique<HeadlessPlatform>(std::move(device));
}

}  // namespace Engine
