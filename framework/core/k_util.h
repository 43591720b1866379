#pragma once
// KUtil: the framework's class-wide utilities (no instances): ids, copying, parsing, random
// values, JSON/XML/binary helpers, files and folders, scene-object and placement helpers, bounds,
// maths, easing, pointer and threads. Templates that walk fields use Boost.Describe descriptions
// (BOOST_DESCRIBE_STRUCT / BOOST_DESCRIBE_CLASS) of the classes they copy or convert.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include <boost/describe.hpp>
#include <boost/describe/enum.hpp>
#include <boost/mp11.hpp>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include "engine/core/component.h"
#include "engine/core/scene_object.h"
#include "engine/core/task.h"
#include "engine/core/transform.h"
#include "engine/math/math.h"
#include "engine/math/ray.h"
#include "engine/physics/bounds.h"
#include "engine/physics/collider.h"
#include "framework/core/k_format.h"
#include "framework/core/k_json.h"
#include "framework/core/k_serialization.h"

namespace Engine {
class Animator;
class Mesh;
class Material;
class Camera;
class RectTransform;
struct TypeInfo;
}  // namespace Engine

namespace Kavo {

enum class eEaseCurveType : int {
  EaseInSine, EaseOutSine, EaseInOutSine, EaseInQuad, EaseOutQuad, EaseInOutQuad, EaseInCubic, EaseOutCubic,
  EaseInOutCubic, EaseInQuart, EaseOutQuart, EaseInOutQuart, EaseInQuint, EaseOutQuint, EaseInOutQuint,
  EaseInExpo, EaseOutExpo, EaseInOutExpo, EaseInCirc, EaseOutCirc, EaseInOutCirc, EaseInBack, EaseOutBack,
  EaseInOutBack, EaseInElastic, EaseOutElastic, EaseInOutElastic, EaseInBounce, EaseOutBounce, EaseInOutBounce, Max
};
BOOST_DESCRIBE_ENUM(eEaseCurveType, EaseInSine, EaseOutSine, EaseInOutSine, EaseInQuad, EaseOutQuad, EaseInOutQuad,
                    EaseInCubic, EaseOutCubic, EaseInOutCubic, EaseInQuart, EaseOutQuart, EaseInOutQuart, EaseInQuint,
                    EaseOutQuint, EaseInOutQuint, EaseInExpo, EaseOutExpo, EaseInOutExpo, EaseInCirc, EaseOutCirc,
                    EaseInOutCirc, EaseInBack, EaseOutBack, EaseInOutBack, EaseInElastic, EaseOutElastic,
                    EaseInOutElastic, EaseInBounce, EaseOutBounce, EaseInOutBounce, Max)

// Boxes are the engine's axis-aligned bounds (centre, extents, Size()).
using KBounds = Engine::Bounds;

// The framework's table-import interface (the data-info managers implement it).
class IDataInfoManager {
 public:
  virtual ~IDataInfoManager() = default;
  virtual void Clear() = 0;
  virtual void WriteAllBinaryDataInfos(const std::string& filename) = 0;
  virtual void ReadAllBinaryDataInfos(const std::string& filename) = 0;
};

// A value of the wrong class where a copy, clone or deserialize expected another.
class KCastError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

namespace detail {
template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T>
struct IsMap : std::false_type {};
template <class K, class V, class C, class A>
struct IsMap<std::map<K, V, C, A>> : std::true_type {};
template <class K, class V, class H, class E, class A>
struct IsMap<std::unordered_map<K, V, H, E, A>> : std::true_type {};
template <class T>
struct IsSharedPtr : std::false_type {};
template <class T>
struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {};
template <class T>
concept HasClone = requires(const T& t) {
  { t.Clone() };
};
template <class T>
bool IsNone(const T& v) {
  if constexpr (IsSharedPtr<T>::value || std::is_pointer_v<T>) return v == nullptr;
  else if constexpr (requires { v.has_value(); }) return !v.has_value();
  else return false;
}
}  // namespace detail

class KUtil {
 public:
  KUtil() = delete;

  // ---- constants ----------------------------------------------------------------------------
  static constexpr float PI = 3.1415927f;
  static constexpr float HALF_PI = 1.5707964f;
  static constexpr float TWO_PI = 6.2831855f;
  static constexpr float QUARTER_PI = 0.7853982f;
  static constexpr float OVER_SIX_PI = 0.5235988f;
  static constexpr float n1 = 7.5625f;
  static constexpr float d1 = 2.75f;
  static constexpr float c1 = 1.70158f;
  static constexpr float c2 = 2.5949094f;
  static constexpr float c3 = 2.70158f;
  static constexpr float c4 = 2.0943952f;
  static constexpr float c5 = 1.3962635f;

  // ---- identifiers --------------------------------------------------------------------------
  // The first id handed out is 1001.
  static std::int64_t CreateUniqueId();
  static std::int64_t CreateUniqueId(std::int64_t startIndex) { return startIndex + CreateUniqueId(); }
  static std::int32_t CreateUniqueId32();
  static std::int64_t SetUniqueIndex(std::int64_t value);

  // ---- copying ------------------------------------------------------------------------------
  // A copy of `obj`: texts, numbers and enumerations as they are; lists and maps item by item
  // (each item cloned); a value with its own Clone() through it; a shared object as a new
  // default-made object of its class whose described fields share the source's values; any other
  // value as a copy.
  template <class T>
  static T CloneProcedure(const T& obj);
  // Copies every described field of `obj` whose value is not none into `copiedObject`, each
  // cloned with CloneProcedure; an array copies element by element.
  template <class T>
  static void DataCopy(T& copiedObject, const T& obj);
  template <class T>
  static void DataCopy(const std::shared_ptr<T>& copiedObject, const std::shared_ptr<T>& obj) {
    if (copiedObject && obj) DataCopy(*copiedObject, *obj);
  }

  // A new default value of the type of the first field named `property_name` on `type` or its
  // bases; none when no class declares it or its type cannot be made on its own (references to
  // objects, components and assets).
  static std::optional<Engine::Value> CreatePropertyInstance(const Engine::TypeInfo* type, std::string_view property_name);

  // ---- parsing and text ---------------------------------------------------------------------
  // Splits at `sp`; fewer than three parts gives false and leaves `v`; a part that does not parse
  // gives 0 for its component.
  static bool TryParse(std::string_view str, Engine::Vec3& v, char sp);
  // Part number `count` (1-based) of the blank-separated text; 0 / empty when absent or unparsable.
  static bool Sscanf(std::string_view firststring, int count, int& value);
  static bool Sscanf(std::string_view firststring, int count, float& value);
  static bool Sscanf(std::string_view firststring, int count, std::string& value);
  static std::int32_t StringHash(std::string_view str);
  static void Memset(std::span<int> target, int value, int count = -1);
  // Parses a whole text as a number; none when it is not one (no partial parses).
  static std::optional<long long> ParseInt(std::string_view text);
  static std::optional<double> ParseDouble(std::string_view text);

  // ---- random values ------------------------------------------------------------------------
  // Integers exclude the upper bound; floats include both bounds.
  static int RandomRange(int min, int max);
  static float RandomRange(float min, float max);
  static float RandomRange();
  static bool RandomRate(int rate);
  static bool RandomRate(float rate);
  static void RandomValues(std::span<int> recordTime, int min, int max);
  static Engine::Vec3 RandomVector3(const Engine::Vec3& size);
  static Engine::Vec3 RandomVector3(float size) { return RandomVector3(Engine::Vec3(size)); }
  static Engine::Vec3 RandomRange(const Engine::Vec3& center, const Engine::Vec3& size) { return center + RandomVector3(size); }
  static Engine::Vec3 RandomVectorXZ(float size_x, float size_z, bool normalize);
  static Engine::Vec3 RandomVectorXZ(float size, bool normalize) { return RandomVectorXZ(size, size, normalize); }
  template <class T>
  static void Shuffle(std::vector<T>& list) {
    for (size_t i = list.size(); i >= 2; --i) {
      std::uniform_int_distribution<size_t> pick(0, i - 1);
      std::swap(list[pick(Random())], list[i - 1]);
    }
  }
  template <class T>
  static void Shuffle(std::span<T> array, int arrayLen, int count) {
    if (arrayLen <= 0 || static_cast<size_t>(arrayLen) > array.size()) arrayLen = static_cast<int>(array.size());
    for (int i = 0; i < count - 1; ++i) std::swap(array[RandomRange(0, arrayLen)], array[RandomRange(0, arrayLen)]);
  }
  template <class T>
  static void Shuffle(std::span<T> array) {
    Shuffle(array, static_cast<int>(array.size()), static_cast<int>(array.size()) * 2);
  }
  template <class T>
  static void Swap(T& x, T& y) {
    std::swap(x, y);
  }
  template <class K, class V>
  static std::pair<K, V> MakePair(K key, V value) {
    return {std::move(key), std::move(value)};
  }
  template <class V, class K>
  static std::pair<K, V> MakePair(K key) {
    return {std::move(key), V{}};
  }
  // Re-seeds both generators (tests use a fixed seed).
  static void SetRandomSeed(std::uint32_t seed);
  static std::mt19937& Random();

  // ---- JSON, XML, binary and text files -----------------------------------------------------
  // Compact JSON of the public described fields, in declaration order.
  template <class T>
  static std::string ToJson(const T& obj) {
    return KJson::ToJson(obj).dump();
  }
  // A new T filled from the JSON text; none when the text is not JSON of that shape.
  template <class T>
  static std::optional<T> FromJson(std::string_view json) {
    return KJson::FromJsonText<T>(json);
  }
  template <class T>
  static bool SerializeXML(const std::string& filename, const T& graph);
  template <class T>
  static std::optional<T> DeserializeXML(const std::string& filename);
  template <class T>
  static bool SerializeBinary(const std::string& filename, const T& graph) {
    std::vector<std::uint8_t> bytes;
    KSerialization::Serialize(bytes, graph);
    return WriteAllBytes(filename, bytes);
  }
  // Throws KSerializationError for a stream that is not a valid graph of T.
  template <class T>
  static T DeserializeBinary(std::span<const std::uint8_t> data) {
    return KSerialization::Deserialize<T>(data);
  }
  template <class T>
  static std::optional<T> DeserializeBinaryFile(const std::string& filename) {
    auto bytes = ReadAllBytes(filename);
    if (!bytes) return std::nullopt;
    return KSerialization::Deserialize<T>(*bytes);
  }
  // A 1,048,576-byte buffer: what `fun` wrote, then zeros up to the capacity.
  static std::vector<std::uint8_t> MakeSerializableWriter(const std::function<void(KBinaryWriter&)>& fun);
  static void MakeDeserializableReader(std::span<const std::uint8_t> buffer, const std::function<void(KBinaryReader&)>& fun);
  static bool WriteAllText(const std::string& filename, std::string_view text);
  static std::optional<std::string> ReadAllText(const std::string& filename);
  static bool WriteAllBytes(const std::string& filename, std::span<const std::uint8_t> bytes);
  static std::optional<std::vector<std::uint8_t>> ReadAllBytes(const std::string& filename);
  template <class T>
  static bool WriteAllBinaryDataInfos(const std::string& filename, const T& dataInfoManager) {
    return SerializeBinary(filename, dataInfoManager);
  }
  template <class T>
  static std::optional<T> ReadAllBinaryDataInfos(const std::string& filename) {
    return DeserializeBinaryFile<T>(filename);
  }
  // When the streaming-assets folder holds `excelFilename`: manager.Clear(), then
  // manager.ReadAllBinaryDataInfos(binaryFilename); true. Otherwise "[Error]File Not Found." and false.
  static Engine::Task<bool> LoadExcelDataInfos(std::string excelFilename, std::string binaryFilename, IDataInfoManager& manager);

  // ---- files, folders and paths -------------------------------------------------------------
  static std::string pathForDocumentsFile(const std::string& filename);
  static std::string CurrentDirectory();
  static void SetCurrentDirectory(const std::string& folder);
  static void CreateFolder(const std::string& folder);
  static bool ExistsFolder(const std::string& folder);
  static void DeleteFolder(const std::string& folder, bool recursive);
  static std::string GetFolderName(const std::string& fullname);
  static std::string CombinePath(std::initializer_list<std::string_view> paths);
  // Throws std::runtime_error "Source directory does not exist or could not be found: ..."
  static void DirectoryCopy(const std::string& sourceDirName, const std::string& destDirName, bool copySubDirs);

  // ---- scene objects and placement ----------------------------------------------------------
  static void ResetTransform(Engine::Transform* tm, bool scale);
  static void SetParent(Engine::Transform* parentTM, Engine::Transform* childTM, bool resetTM);
  static void SetParent(Engine::SceneObject* parentGO, Engine::SceneObject* childGO, bool resetTM);
  // Destroys every child (last first) and detaches them at once, so the parent reports no
  // children immediately even when destruction waits for the end of the frame.
  static void DestroyAllChildren(Engine::Transform* parentTM, bool destroyImmediate);
  static void DestroyAllChildren(Engine::SceneObject* parentGO, bool destroyImmediate);
  static Engine::SceneObject* CreateGameObject(const std::string& name, Engine::Transform* parent = nullptr, bool resetTM = true);
  static Engine::Transform* FindTransform(Engine::Transform* parentTM, std::string_view objName);
  static void CollectTransforms(Engine::Transform* parentTM, std::string_view objName, std::vector<Engine::Transform*>& list);
  template <class T>
  static void CollectComponents(Engine::Transform* parentTM, std::string_view objName, std::vector<T*>& list) {
    std::vector<Engine::Transform*> tms;
    CollectTransforms(parentTM, objName, tms);
    for (auto* tm : tms)
      for (T* c : tm->Owner()->GetComponents<T>()) list.push_back(c);
  }
  // Copies the registered components of `source` (not its transform) onto `target`, field by field.
  static void CopyAllComponents(Engine::SceneObject* source, Engine::SceneObject* target);
  static void MoveToLayer(Engine::SceneObject* root, int layer);
  static void SetLayer(Engine::SceneObject* root, std::string_view layerName);
  static bool InLayerMask(int layermask, int layer) { return (layermask & (1 << (((layer % 32) + 32) % 32))) != 0; }
  // Cached per scene object and class, misses included.
  template <class T>
  static T* GetComponentForType(Engine::SceneObject* target, bool allowParentComponents);

  // ---- bounds and meshes ----------------------------------------------------------------------
  // The box around every mesh renderer on `model` and below it (inactive ones included), grown
  // from an empty box at the world origin.
  static KBounds FindBoundingBox(Engine::SceneObject* model);
  static KBounds TransformBounds(const Engine::Transform* tm, const KBounds& bounds);
  static KBounds InverseTransformBounds(const Engine::Transform* tm, const KBounds& bounds);
  static std::vector<Engine::Vec3> GetCorners(const KBounds& bounds, bool includePosition);
  static std::shared_ptr<Engine::Mesh> CreateQuadMesh(float width, float height);
  static Engine::SceneObject* CreateQuad(const std::string& name, float width, float height,
                                         std::shared_ptr<Engine::Material> material = nullptr);

  // ---- pointer, interface and raycasts --------------------------------------------------------
  static float MouseScroll();
  // The interface event system's raycast at a screen point hits at least one element.
  static bool IsPointerOverUIObject(const Engine::Vec2& touchPos);
  // The event system is enabled and the pointer (mouse or first touch) is over an element.
  static bool IsPointerOverUI();
  // The selected interface element is a text input field.
  static bool IsAnyInputFieldFocus();
  // The point in `rect`'s local space under a screen point; false and a zero point outside it.
  static bool ScreenToUiRect(const Engine::RectTransform* rect, const Engine::Vec2& screenPos,
                             const Engine::Camera* camera, Engine::Vec2& localPoint);
  // The local point in `canvasRect` under a screen point (also outside the rectangle).
  static Engine::Vec2 ScreenToCanvasPosition(const Engine::RectTransform* canvasRect, const Engine::Vec2& screenPos,
                                             const Engine::Camera* camera = nullptr);
  // The local point in `canvasRect` over a world point seen through `worldCamera`.
  static Engine::Vec2 WorldToCanvasPosition(const Engine::RectTransform* canvasRect, const Engine::Camera* worldCamera,
                                            const Engine::Vec3& worldPos, const Engine::Camera* uiCamera = nullptr);
  // The local point divided by the rectangle's size, plus its pivot (0-1 inside it).
  static Engine::Vec2 GetCanvasMouseUnitPos(const Engine::RectTransform* rect, const Engine::Vec2& screenPos,
                                            const Engine::Camera* camera = nullptr);
  // Standard controls under a parent interface object: a button with a label, a panel and a
  // text input field (texts in the engine's built-in font), and plain or stretched rectangles.
  static Engine::SceneObject* CreateDefaultButton(Engine::SceneObject* parent, const std::string& name, const std::string& label);
  static Engine::SceneObject* CreateDefaultPanel(Engine::SceneObject* parent, const std::string& name);
  static Engine::SceneObject* CreateDefaultInputField(Engine::SceneObject* parent, const std::string& name);
  static Engine::SceneObject* CreateRect(Engine::SceneObject* parent, const std::string& name);
  // Anchors (0, 0)-(1, 1), no size change, scale 1 and zero position.
  static void SetStretch(Engine::RectTransform* rect);
  // x, y, width, height on the screen.
  static Engine::Vec4 UiRectToScreenSpace(const Engine::RectTransform* rect, const Engine::Camera* camera = nullptr);
  // A ray from `camera` through the screen point, up to 99999 units, on every layer or only on
  // `layerName` when it is not empty.
  static bool RaycastScreen(const Engine::Camera* camera, const Engine::Vec2& scnPos, Engine::RaycastHit& hit,
                            std::string_view layerName = "");
  static std::vector<Engine::RaycastHit> RaycastAllScreen(const Engine::Camera* camera, const Engine::Vec2& scnPos,
                                                          std::string_view layerName = "");
  // The main camera's ray, with a layer mask and a reach of 9999 units.
  static bool RaycastScreen(const Engine::Vec2& scnPos, Engine::RaycastHit& hit, int layerMask);
  static std::vector<Engine::RaycastHit> RaycastScreenAll(const Engine::Vec2& scnPos, int layerMask);
  // The camera ray against the ground plane (normal +y through the origin); false and a zero
  // point when it misses.
  static bool RaycastGround(const Engine::Camera* camera, const Engine::Vec2& scnPos, Engine::Vec3& hit);
  static Engine::Ray RaycastGroundRay(const Engine::Ray& ray, bool& hit, Engine::Vec3& point);

  // ---- mathematics --------------------------------------------------------------------------
  static float Lerp(float a, float b, float t) { return a + (b - a) * t; }
  static float InverseLerp(float a, float b, float value) { return a == b ? 0.0f : (value - a) / (b - a); }
  static float Sin01(float t);
  static float SmoothLerp2(float t);
  static float SmoothLerp(float t);
  static float DistanceXZ(const Engine::Vec3& a, const Engine::Vec3& b);
  static float DistanceXZSquare(const Engine::Vec3& a, const Engine::Vec3& b);
  static float Distance2d(const Engine::Vec2& a, const Engine::Vec2& b);
  static Engine::Vec3 MakeDirection(const Engine::Vec3& p1, const Engine::Vec3& p2, bool normalize);
  static Engine::Vec3 MakeDirectionXZ(const Engine::Vec3& p1, const Engine::Vec3& p2, bool normalize);
  static float GetMax(std::span<const float> array, int& index, int cheak);
  static float DistanceToLine(const Engine::Ray& ray, const Engine::Vec3& point);
  static bool InFront(const Engine::Transform* view, const Engine::Vec3& pos);
  static bool SphereCollisionDetect(const Engine::Vec3& v1, const Engine::Vec3& p1, float r1, const Engine::Vec3& v2,
                                    const Engine::Vec3& p2, float r2, float& t);
  static Engine::Vec3 TransformPoint(const Engine::Mat4& m, const Engine::Vec3& p);
  static Engine::Vec3 InverseTransformPoint(const Engine::Mat4& m, const Engine::Vec3& p);
  static Engine::Vec3 TransformDirection(const Engine::Mat4& m, const Engine::Vec3& d);
  static Engine::Vec3 InverseTransformDirection(const Engine::Mat4& m, const Engine::Vec3& d);
  static Engine::Quat TransformQuaternion(const Engine::Transform* tm, const Engine::Quat& q);
  static Engine::Quat InverseTransformQuaternion(const Engine::Transform* tm, const Engine::Quat& q);
  static Engine::Quat QuaternionFromMatrix(const Engine::Mat4& m);
  static Engine::Vec3 PositionFromMatrix(const Engine::Mat4& m);
  static bool IsUniform(const Engine::Vec3& scale);
  static Engine::Vec3 AngleToDirection(float yaw, float pitch = 0);
  static Engine::Vec3 VectorToEuler(const Engine::Vec3& direction);
  static float Angle(const Engine::Vec3& from, const Engine::Vec3& to);
  static float Angle360(const Engine::Vec2& from, const Engine::Vec2& to);
  static float RestrictAngle(float angle);
  static float RestrictInnerAngle(float angle);
  static float ClampAngle(float angle, float min, float max);
  static float RestrictAngleBetween(float currentAngle, float angle, float firstAmount, float secondAmount);
  static float LerpAngle(float current_angle, float target_angle, float rotation_speed, float delta_time);
  static float IncrementValueTowardTarget(float currentValue, float speed, float deltaTime, float targetValue);
  static Engine::Vec3 IncrementVectorLengthTowardTargetLength(const Engine::Vec3& currentVector, float speed,
                                                              float deltaTime, float targetLength);
  static Engine::Vec3 Times(const Engine::Vec3& a, const Engine::Vec3& b) { return a * b; }
  static float FrameToTime(float frame, float frameRate = 30.0f) { return frame / frameRate; }
  static int TimeToFrame(float time, float frameRate = 30.0f) { return static_cast<int>(time * frameRate); }
  static bool InRangeFrame(int start, int end, int frame) { return start <= frame && frame <= end; }
  // 0xRRGGBB to a colour with alpha 1 (components 0-1), or to bytes with alpha 255.
  static Engine::Vec4 IntToColor(int c);
  static std::array<std::uint8_t, 4> IntToColor32(int c);

  // ---- easing -------------------------------------------------------------------------------
  static float GetEaseCurveValue(eEaseCurveType curveType, float fRate, float XCustom = 1, float YCustom = 0);
  static float GetEaseCurveInverseValue(eEaseCurveType curveType, float fRate, float XCustom = 1, float YCustom = 0) {
    return 1 - GetEaseCurveValue(curveType, fRate, XCustom, YCustom);
  }
  // One curve without clamping the rate.
  static float CalEase(eEaseCurveType curveType, float fRate, float XCustom = 1, float YCustom = 0);
#define KUTIL_EASE(name) \
  static float Cal##name(float t, float x = 1, float y = 0) { return CalEase(eEaseCurveType::name, t, x, y); }
  KUTIL_EASE(EaseInSine) KUTIL_EASE(EaseOutSine) KUTIL_EASE(EaseInOutSine) KUTIL_EASE(EaseInQuad)
  KUTIL_EASE(EaseOutQuad) KUTIL_EASE(EaseInOutQuad) KUTIL_EASE(EaseInCubic) KUTIL_EASE(EaseOutCubic)
  KUTIL_EASE(EaseInOutCubic) KUTIL_EASE(EaseInQuart) KUTIL_EASE(EaseOutQuart) KUTIL_EASE(EaseInOutQuart)
  KUTIL_EASE(EaseInQuint) KUTIL_EASE(EaseOutQuint) KUTIL_EASE(EaseInOutQuint) KUTIL_EASE(EaseInExpo)
  KUTIL_EASE(EaseOutExpo) KUTIL_EASE(EaseInOutExpo) KUTIL_EASE(EaseInCirc) KUTIL_EASE(EaseOutCirc)
  KUTIL_EASE(EaseInOutCirc) KUTIL_EASE(EaseInBack) KUTIL_EASE(EaseOutBack) KUTIL_EASE(EaseInOutBack)
  KUTIL_EASE(EaseInElastic) KUTIL_EASE(EaseOutElastic) KUTIL_EASE(EaseInOutElastic) KUTIL_EASE(EaseInBounce)
  KUTIL_EASE(EaseOutBounce) KUTIL_EASE(EaseInOutBounce)
#undef KUTIL_EASE
  static float CalEaseIn(float t, float x = 1, float y = 0) { return CalEase(eEaseCurveType::EaseInSine, t, x, y); }
  static float easeInOutQuart(float t) { return CalEase(eEaseCurveType::EaseInOutQuart, t, 1, 0); }

  // ---- animation and particles --------------------------------------------------------------
  // Plays a state from a normalised time (clip lengths) or from a time in seconds.
  static void SetAnimationTime(Engine::Animator* animator, const std::string& stateName, float normalizedTime);
  static void SetAnimationTimeSeconds(Engine::Animator* animator, const std::string& stateName, float seconds);
  // The playing state's name on layer 0; empty without a controller.
  static std::string GetCurrentAnimationName(const Engine::Animator* animator);
  // The playing clip's length (0 without a controller), normalised time, and their product.
  static float GetAnimationDuration(const Engine::Animator* animator);
  static float GetAnimationNormalTime(const Engine::Animator* animator);
  static float GetAnimationTime(const Engine::Animator* animator);
  // Activates `go` when asked, then plays (or stops) every particle effect on it and below it.
  static void SetParticlesActive(Engine::SceneObject* go, bool active);

  // ---- threads ------------------------------------------------------------------------------
  static std::thread::id CurrentThreadID() { return std::this_thread::get_id(); }
  // Blocks, sleeping `sleepTimeout` ms between checks, until `op.IsDone()` or `Pred()`.
  template <class Op>
  static void WaitSync(const Op& op, const std::function<bool()>& Pred, int sleepTimeout) {
    while (!op.IsDone() && !(Pred && Pred())) std::this_thread::sleep_for(std::chrono::milliseconds(sleepTimeout));
  }

  // ---- mail ---------------------------------------------------------------------------------
  // One plain message over SMTP with TLS required, to the server of the setting
  // MB_MAIL_SERVER_URL ("smtps://host" or "smtp://host:587"); account from MB_MAIL_USER and
  // MB_MAIL_PASSWORD. False (and a log line) on failure or when no server is set.
  static bool SendEMail(const std::string& mail_sender, const std::string& mail_receiver, const std::string& subject,
                        const std::string& body);

  // ---- logging to standard output -----------------------------------------------------------
  template <class... A>
  static void WriteLog(std::string_view log, const A&... args) {
    WriteStdout(KFormat::TryFormat(log, args...).value_or(std::string(log)));
  }
  // "{0}({1:0.0}, {2:0.0}, {3:0.0})"
  static void Log(std::string_view text, const Engine::Vec3& savePosition);
  static std::string LogLine(std::string_view text, const Engine::Vec3& savePosition);

  // ---- type-name resolution -----------------------------------------------------------------
  // Empty name: "[ERROR] type_name is null." and none.
  static const Engine::TypeInfo* GetType(std::string_view type_name);
  static const Engine::TypeInfo* StringToType(std::string_view type_name) { return GetType(type_name); }
  static const Engine::TypeInfo* OldGetType(std::string_view typeName);
  static const Engine::TypeInfo* FindType(std::string_view typeName);
  static const Engine::TypeInfo* GetGlobalType(std::string_view name);
  static const Engine::TypeInfo* NameToType(std::string_view typeName);
  static const Engine::TypeInfo* FindTypeByName(std::string_view typeName);
  static std::string TypeToString(const Engine::TypeInfo* type);
  static bool IsSubclassOf(const Engine::Object* obj, const Engine::TypeInfo* parent_type);
  template <class T>
  static bool IsSubclassOf(const Engine::Object* obj) {
    return dynamic_cast<const T*>(obj) != nullptr;
  }
  static bool IsSameType(const Engine::TypeInfo* t1, const Engine::TypeInfo* t2);
  static bool IsSameType(const Engine::Object* obj1, const Engine::Object* obj2);
  template <class T>
  static bool IsSameType(const Engine::Object* obj, bool exactType) {
    if (!obj) return false;
    if (exactType) return typeid(*obj) == typeid(T);
    return dynamic_cast<const T*>(obj) != nullptr;
  }
  // The value of the enumerator of that exact name, or none.
  static std::optional<std::int64_t> ParseEnum(std::string_view enumTypeName, std::string_view str_enum);
  template <class E>
    requires std::is_enum_v<E>
  static E ParseEnum(std::string_view str_enum, E defaultValue) {
    E out{};
    if (boost::describe::enum_from_string(std::string(str_enum).c_str(), out)) return out;
    return defaultValue;
  }

  static void ResetClassState();

 private:
  static void WriteStdout(const std::string& line);
  static std::unordered_map<Engine::ObjectId, std::unordered_map<const std::type_info*, Engine::Ref<Engine::Component>>>& ComponentCache();
  static std::unordered_map<Engine::ObjectId, std::unordered_map<const std::type_info*, bool>>& ComponentMissCache();
};

// The element type of a collection (a list, an array or a map's value pair), as a type trait:
// KCollectionType<std::vector<int>>::type is int; `void` for other types.
template <class T>
struct KCollectionType {
  using type = void;
};
template <class T, class A>
struct KCollectionType<std::vector<T, A>> {
  using type = T;
};
template <class T, size_t N>
struct KCollectionType<std::array<T, N>> {
  using type = T;
};
template <class T, size_t N>
struct KCollectionType<T[N]> {
  using type = T;
};
template <class K, class V, class C, class A>
struct KCollectionType<std::map<K, V, C, A>> {
  using type = std::pair<const K, V>;
};

// ---- templates ----------------------------------------------------------------------------------

template <class T>
T KUtil::CloneProcedure(const T& obj) {
  if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T> || std::is_same_v<T, std::string>) {
    return obj;
  } else if constexpr (detail::IsVector<T>::value) {
    T out;
    out.reserve(obj.size());
    for (const auto& item : obj) out.push_back(CloneProcedure(item));
    return out;
  } else if constexpr (detail::IsMap<T>::value) {
    T out;
    for (const auto& [k, v] : obj) out.emplace(k, CloneProcedure(v));
    return out;
  } else if constexpr (detail::IsSharedPtr<T>::value) {
    using U = typename T::element_type;
    if (!obj) return nullptr;
    if constexpr (detail::HasClone<U>) {
      auto cloned = obj->Clone();
      if constexpr (detail::IsSharedPtr<decltype(cloned)>::value) {
        auto cast = std::dynamic_pointer_cast<U>(cloned);
        if (!cast && cloned) throw KCastError("CloneProcedure: Clone() gave a value of another class");
        return cast;
      } else {
        return std::make_shared<U>(std::move(cloned));
      }
    } else if constexpr (std::is_default_constructible_v<U> && boost::describe::has_describe_members<U>::value) {
      if (typeid(*obj) != typeid(U))
        throw KCastError("CloneProcedure: cannot rebuild a derived class through a pointer to its base");
      auto out = std::make_shared<U>();
      boost::mp11::mp_for_each<boost::describe::describe_members<U, boost::describe::mod_any_access | boost::describe::mod_inherited>>(
          [&](auto D) {
            if (!detail::IsNone(obj.get()->*D.pointer)) out.get()->*D.pointer = obj.get()->*D.pointer;
          });
      return out;
    } else {
      return std::make_shared<U>(*obj);
    }
  } else if constexpr (detail::HasClone<T>) {
    return static_cast<T>(obj.Clone());
  } else {
    return obj;
  }
}

template <class T>
void KUtil::DataCopy(T& copiedObject, const T& obj) {
  if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T> || std::is_same_v<T, std::string>) {
    return;
  } else if constexpr (detail::IsVector<T>::value) {
    const size_t n = std::min(copiedObject.size(), obj.size());
    for (size_t i = 0; i < n; ++i) copiedObject[i] = CloneProcedure(obj[i]);
  } else if constexpr (boost::describe::has_describe_members<T>::value) {
    boost::mp11::mp_for_each<boost::describe::describe_members<T, boost::describe::mod_any_access | boost::describe::mod_inherited>>(
        [&](auto D) {
          const auto& value = obj.*D.pointer;
          if (!detail::IsNone(value)) copiedObject.*D.pointer = CloneProcedure(value);
        });
  } else {
    copiedObject = obj;
  }
}

template <class T>
T* KUtil::GetComponentForType(Engine::SceneObject* target, bool allowParentComponents) {
  if (!target) return nullptr;
  auto& cache = ComponentCache()[target->Id()];
  auto& misses = ComponentMissCache()[target->Id()];
  const std::type_info* key = &typeid(T);
  if (auto it = cache.find(key); it != cache.end()) return dynamic_cast<T*>(it->second.Get());
  if (misses.count(key)) return nullptr;
  T* found = allowParentComponents ? target->GetComponentInParent<T>(true) : target->GetComponent<T>();
  if (found) cache[key] = Engine::Ref<Engine::Component>(found);
  else misses[key] = true;
  return found;
}

namespace detail {
// XML form of a JSON tree: objects are elements with one child per member, arrays repeat an
// "item" element, values are element texts.
void JsonToXml(const Json& j, pugi::xml_node node);
Json XmlToJson(const pugi::xml_node& node, const Json& shape);
}  // namespace detail

template <class T>
bool KUtil::SerializeXML(const std::string& filename, const T& graph) {
  pugi::xml_document doc;
  std::string root = Engine::DemangledTypeName(typeid(T));
  if (auto pos = root.rfind("::"); pos != std::string::npos) root = root.substr(pos + 2);
  detail::JsonToXml(KJson::ToJson(graph), doc.append_child(root.c_str()));
  return doc.save_file(filename.c_str(), "  ");
}

template <class T>
std::optional<T> KUtil::DeserializeXML(const std::string& filename) {
  pugi::xml_document doc;
  if (!doc.load_file(filename.c_str())) return std::nullopt;
  // The shape of a default T tells which texts are numbers, booleans or texts.
  const Json shape = KJson::ToJson(T{});
  T out{};
  if (!KJson::FromJson(detail::XmlToJson(doc.document_element(), shape), out)) return std::nullopt;
  return out;
}

}  // namespace Kavo
