#pragma once
// The head-up display layer: small interface items (name plates, markers, numbers) that follow
// objects of the 3D scene. An item (KHeadUpDisplay) belongs to a canvas (KHeadUpDisplayCanvas) of
// one of two kinds: on an overlay canvas it sits at its target's screen position; on a world
// canvas it stands above the target and turns towards the camera. Canvases fade their items by
// distance. The manager makes the two default canvases and creates items from templates.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <boost/describe.hpp>

#include "engine/core/ref.h"
#include "engine/core/task.h"
#include "engine/core/transform.h"
#include "engine/render/camera.h"
#include "engine/scene_io/scene_files.h"
#include "engine/ui/canvas.h"
#include "framework/core/k_object.h"
#include "framework/core/k_singleton.h"

namespace Kavo {

enum class eHudType : std::int32_t { Overlay2D = 0, World3D = 1, Max = 2, None = 3 };
BOOST_DESCRIBE_ENUM(eHudType, Overlay2D, World3D, Max, None)
enum class eHudBillboardType : std::int32_t { CameraLook = 0, RotationY = 1, Max = 2 };
BOOST_DESCRIBE_ENUM(eHudBillboardType, CameraLook, RotationY, Max)

class KHeadUpDisplayCanvas;

class KHeadUpDisplay : public KObject {
 public:
  static constexpr const char* _default_path = "SharedData/GUI/Prefabs/HUD/";
  static constexpr const char* OnHeadUpDisplayInitialized = "OnHeadUpDisplayInitialized";

  eHudBillboardType Billboard_type() const { return _billboardType; }
  float OffsetYPos() const { return _offsetYPos; }
  KHeadUpDisplayCanvas* HudCanvas() const { return _hudCanvas.Get(); }
  Engine::Transform* TargetTM() const { return _targetTM.Get(); }
  eHudType HudType() const;

  virtual void Initialize(KHeadUpDisplayCanvas* hud_canvas, Engine::Transform* targetTM, Engine::Transform* parentTM);
  // Leaves its canvas (which destroys the item's object) and ends the component.
  void Destroy() override;
  void SetAlpha(float alpha);

  BOOST_DESCRIBE_CLASS(KHeadUpDisplay, (), (), (), (_billboardType, _offsetYPos))

 protected:
  // Placement after every per-frame update.
  void LateUpdate() override;
  virtual void UpdatePlacement();

 private:
  eHudBillboardType _billboardType = eHudBillboardType::CameraLook;
  float _offsetYPos = 0;
  Engine::Ref<KHeadUpDisplayCanvas> _hudCanvas;
  Engine::Ref<Engine::Transform> _targetTM;
  Engine::Ref<Engine::CanvasGroup> _canvas_group;
};

class KHeadUpDisplayCanvas : public Engine::Behaviour {
 public:
  eHudType HudType() const { return _hudType; }
  float FadeDistance() const { return _fadeDistance; }
  void SetFadeDistance(float d) { _fadeDistance = d; }
  Engine::Canvas* Canvas() const { return _canvas.Get(); }
  Engine::Camera* Camera() const { return _camera.Get(); }
  void SetCamera(Engine::Camera* camera) { _camera = camera; }

  void Initialize(eHudType hud_type, Engine::Canvas* canvas, Engine::Camera* camera);
  KHeadUpDisplay* AddHud(KHeadUpDisplay* hud);
  bool RemoveHud(KHeadUpDisplay* hud);
  void ClearHud();
  KHeadUpDisplay* GetHud(std::size_t idx) const;
  std::size_t HudCount() const { return _huds.size(); }

  BOOST_DESCRIBE_CLASS(KHeadUpDisplayCanvas, (), (), (), (_hudType, _fadeDistance, _canvas, _camera))

 protected:
  void LateUpdate() override;
  virtual void UpdateFading();

 private:
  eHudType _hudType = eHudType::Overlay2D;
  float _fadeDistance = 0;
  Engine::Ref<Engine::Canvas> _canvas;
  Engine::Ref<Engine::Camera> _camera;
  std::vector<Engine::Ref<KHeadUpDisplay>> _huds;
};

class KHeadUpDisplayManager : public KSingleton<KHeadUpDisplayManager> {
 public:
  const std::vector<Engine::Ref<KHeadUpDisplayCanvas>>& HudCanvas() const { return _hudCanvas; }
  KHeadUpDisplayCanvas* DefaultHudCanvas() const { return _defaultHudCanvas.Get(); }
  Engine::Canvas* DefaultCanvas() const { return _defaultCanvas.Get(); }
  Engine::Canvas* DamageFontCanvas() const { return _damageFontCanvas.Get(); }
  const std::string& TemplatePrefix() const { return _templatePrefix; }
  void SetTemplatePrefix(std::string prefix) { _templatePrefix = std::move(prefix); }

  KHeadUpDisplayCanvas* MakeHudCanvas(eHudType hud_type, Engine::Canvas* canvas, Engine::Camera* camera);
  bool AddHudCanvas(KHeadUpDisplayCanvas* hud_canvas);
  KHeadUpDisplayCanvas* GetHudCanvas(std::size_t idx) const;
  KHeadUpDisplayCanvas* GetHudCanvas(eHudType type) const;
  // Creates the item from the template `_templatePrefix + template_name` through the asset
  // manager's default type and binds it to `targetTM`; null when the template fails or lacks one.
  Engine::Task<KHeadUpDisplay*> MakeHud(eHudType hud_type, std::string template_name, Engine::Transform* targetTM,
                                       Engine::Transform* parentTM = nullptr);

  BOOST_DESCRIBE_CLASS(KHeadUpDisplayManager, (), (), (),
                       (_defaultCanvas, _damageFontCanvas, _templatePrefix, _damageFontTemplate))

 protected:
  void Awake() override;

 private:
  std::vector<Engine::Ref<KHeadUpDisplayCanvas>> _hudCanvas;
  Engine::Ref<KHeadUpDisplayCanvas> _defaultHudCanvas;
  Engine::Ref<Engine::Canvas> _defaultCanvas;
  Engine::Ref<Engine::Canvas> _damageFontCanvas;
  std::string _templatePrefix;
  std::shared_ptr<Engine::Template> _damageFontTemplate;
};

// The example scene's driver: makes one item of `templateName` over each target at start.
class KHeadUpDisplayExample : public Engine::Behaviour {
 public:
  std::vector<Engine::Ref<Engine::SceneObject>> targets;
  std::string templateName;
  eHudType hudType = eHudType::Overlay2D;
  float fadeDistance = 0;

  BOOST_DESCRIBE_CLASS(KHeadUpDisplayExample, (), (targets, templateName, hudType, fadeDistance), (), ())

 protected:
  void Start() override;
};

}  // namespace Kavo
