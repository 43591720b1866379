/*
 * Finds or creates scene components by runtime type, and converts text, vectors, matrices and XML
 * attributes. The text and XML readers answer bad input with zero, a default or a false return.
 * The matrix helpers write into the matrix they are given, and a translation lives in row 3. The
 * static caches defined here are filled by the template getters of KSceneObjectExtensions and
 * emptied together by ResetClassState.
 */
#include "framework/core/k_extensions.h"

#include <cmath>

#include "framework/core/k_util.h"

namespace Kavo {

KSceneObjectExtensions::OneCache KSceneObjectExtensions::s_own;
KSceneObjectExtensions::OneCache KSceneObjectExtensions::s_parent;
KSceneObjectExtensions::OneCache KSceneObjectExtensions::s_inactiveParent;
KSceneObjectExtensions::ListCache KSceneObjectExtensions::s_ownList;
KSceneObjectExtensions::ListCache KSceneObjectExtensions::s_parentList;

// Walks the tree from parentGO and keeps the first live component whose type is or derives from
// the requested one. Inactive descendants are skipped, while parentGO itself counts even when
// inactive. Without a match, the new component goes on parentGO, not on a descendant.
Engine::Component* KSceneObjectExtensions::GetOrAddComponent(Engine::SceneObject* parentGO, const Engine::TypeInfo* type, bool hierachy) {
  if (!parentGO || !type) return nullptr;
  Engine::Component* found = nullptr;
  parentGO->VisitTree([&](const Engine::SceneObject& o) {
    if (found) return false;
    if (&o != parentGO && !o.ActiveInHierarchy()) return false;
    for (const auto& c : o.Components()) {
      const Engine::TypeInfo* t = Engine::TypeRegistry::Of(*c);
      if (t && t->IsA(type) && !c->IsDestroyed()) {
        found = c.get();
        return false;
      }
    }
    return hierachy;
  });
  if (found) return found;
  // A class without a create function can be found but not added, so the result is then null.
  if (!type->create) return nullptr;
  return parentGO->AddComponentOwned(type->create());
}

void KSceneObjectExtensions::ResetClassState() {
  s_own.clear();
  s_parent.clear();
  s_inactiveParent.clear();
  s_ownList.clear();
  s_parentList.clear();
}

// ---- texts --------------------------------------------------------------------------------------

std::string StringExtensions::GetToken(std::string_view str, int token) {
  if (token < 0) return "";
  int index = 0;
  size_t start = 0;
  // The end of the text counts as one more separator, so the last token is returned by the same
  // path; testing for it first keeps str[i] in range. For "a, b" token 0 is "a", token 1 is the
  // empty part between comma and blank, and token 2 is "b".
  for (size_t i = 0; i <= str.size(); ++i) {
    const bool sep = i == str.size() || str[i] == ' ' || str[i] == ',' || str[i] == '\t' || str[i] == '\n' || str[i] == '/';
    if (!sep) continue;
    if (index == token) return std::string(str.substr(start, i - start));
    ++index;
    start = i + 1;
  }
  return "";
}

// Out-of-range numbers give 0 instead of wrapping: "40000" exceeds 32767 and yields 0, the same
// result as text that does not parse.
std::int16_t StringExtensions::ToShort(std::string_view str) {
  auto v = KUtil::ParseInt(str);
  return v && *v >= INT16_MIN && *v <= INT16_MAX ? static_cast<std::int16_t>(*v) : 0;
}

std::int32_t StringExtensions::ToInt(std::string_view str) {
  auto v = KUtil::ParseInt(str);
  return v && *v >= INT32_MIN && *v <= INT32_MAX ? static_cast<std::int32_t>(*v) : 0;
}

std::int64_t StringExtensions::ToLong(std::string_view str) { return KUtil::ParseInt(str).value_or(0); }

// ---- vectors and matrices -----------------------------------------------------------------------

Engine::Vec3 Vector3Extensions::RotateX(const Engine::Vec3& p, float rotX) { return Engine::Math::AngleAxis(rotX, {1, 0, 0}) * p; }
Engine::Vec3 Vector3Extensions::RotateY(const Engine::Vec3& p, float rotY) { return Engine::Math::AngleAxis(rotY, {0, 1, 0}) * p; }
Engine::Vec3 Vector3Extensions::RotateZ(const Engine::Vec3& p, float rotZ) { return Engine::Math::AngleAxis(rotZ, {0, 0, 1}) * p; }

void Matrix4x4Extensions::Rotation(Engine::Mat4& p, const Engine::Vec3& vecDir, float angle) {
  const float len = glm::length(vecDir);
  // A zero axis stays zero, since dividing by its length would spread NaN through the matrix.
  const Engine::Vec3 a = len > 0 ? vecDir / len : Engine::Vec3(0);
  const float c = std::cos(angle), s = std::sin(angle), t = 1 - c;
  const float x = a.x, y = a.y, z = a.z;
  Set(p, 0, 0, c + t * x * x);
  Set(p, 0, 1, t * x * y - s * z);
  Set(p, 0, 2, t * x * z + s * y);
  Set(p, 1, 0, t * x * y + s * z);
  Set(p, 1, 1, c + t * y * y);
  Set(p, 1, 2, t * y * z - s * x);
  Set(p, 2, 0, t * x * z - s * y);
  Set(p, 2, 1, t * y * z + s * x);
  Set(p, 2, 2, c + t * z * z);
  for (int i = 0; i < 3; ++i) {
    Set(p, i, 3, 0);
    Set(p, 3, i, 0);
  }
  Set(p, 3, 3, 1);
}

// Row 3 holds the offset, matching GetLoc; whatever p held before is discarded.
void Matrix4x4Extensions::Translation(Engine::Mat4& p, const Engine::Vec3& loc) {
  p = Engine::Mat4(1.0f);
  Set(p, 3, 0, loc.x);
  Set(p, 3, 1, loc.y);
  Set(p, 3, 2, loc.z);
}

// Resets the upper 3x3 block and the first three rows of column 3. Row 3 is not written, so a
// translation stored there survives.
void Matrix4x4Extensions::MakeIdent(Engine::Mat4& p) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) Set(p, r, c, r == c ? 1.0f : 0.0f);
  for (int r = 0; r < 3; ++r) Set(p, r, 3, 0);
}

// Writes four elements and leaves the other twelve alone, so p has to be an identity matrix
// beforehand to end up as a pure rotation.
void Matrix4x4Extensions::XRotation(Engine::Mat4& p, float theta) {
  const float c = std::cos(theta), s = std::sin(theta);
  Set(p, 1, 1, c);
  Set(p, 2, 1, -s);
  Set(p, 1, 2, s);
  Set(p, 2, 2, c);
}

// Starts from identity, so unlike XRotation and ZRotation it needs no prepared matrix and drops
// any translation.
void Matrix4x4Extensions::YRotation(Engine::Mat4& p, float theta) {
  const float c = std::cos(theta), s = std::sin(theta);
  p = Engine::Mat4(1.0f);
  Set(p, 0, 0, c);
  Set(p, 0, 2, -s);
  Set(p, 2, 0, s);
  Set(p, 2, 2, c);
}

// Needs a prepared p as XRotation does. With points as rows, a quarter turn gives c = 0 and s = 1,
// which takes (1, 0, 0) to (0, 1, 0).
void Matrix4x4Extensions::ZRotation(Engine::Mat4& p, float theta) {
  const float c = std::cos(theta), s = std::sin(theta);
  Set(p, 0, 0, c);
  Set(p, 1, 0, -s);
  Set(p, 0, 1, s);
  Set(p, 1, 1, c);
}

// ---- XML ------------------------------------------------------------------------------------------

bool XMLExtensions::GetAttr(const pugi::xml_node& node, const char* name, std::string& result) {
  pugi::xml_attribute a = node.attribute(name);
  if (!a) return false;
  result = a.value();
  return true;
}

bool XMLExtensions::GetAttrBool(const pugi::xml_node& node, const char* name, bool defaultValue) {
  bool r = defaultValue;
  GetAttrBool(node, name, defaultValue, r);
  return r;
}

// Returns true only for a present attribute spelling true or false in any letter case. A missing
// attribute gives defaultValue, but present text such as "yes" gives false rather than
// defaultValue.
bool XMLExtensions::GetAttrBool(const pugi::xml_node& node, const char* name, bool defaultValue, bool& result) {
  pugi::xml_attribute a = node.attribute(name);
  if (!a) {
    result = defaultValue;
    return false;
  }
  std::string v = a.value();
  // tolower is undefined for negative char values, hence the cast through unsigned char.
  for (char& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (v == "true") return result = true, true;
  result = false;
  return v == "false";
}

int XMLExtensions::GetAttrInt(const pugi::xml_node& node, const char* name, int defualtValue) {
  int r = defualtValue;
  GetAttrInt(node, name, defualtValue, r);
  return r;
}

// The default covers a missing attribute alone: text that does not parse or exceeds 32 bits, such
// as "3000000000", sets result to 0 and returns false.
bool XMLExtensions::GetAttrInt(const pugi::xml_node& node, const char* name, int defualtValue, int& result) {
  pugi::xml_attribute a = node.attribute(name);
  if (!a) {
    result = defualtValue;
    return false;
  }
  auto v = KUtil::ParseInt(a.value());
  if (!v || *v < INT32_MIN || *v > INT32_MAX) {
    result = 0;
    return false;
  }
  result = static_cast<int>(*v);
  return true;
}

float XMLExtensions::GetAttrFloat(const pugi::xml_node& node, const char* name, float defaultValue) {
  float r = defaultValue;
  GetAttrFloat(node, name, defaultValue, r);
  return r;
}

bool XMLExtensions::GetAttrFloat(const pugi::xml_node& node, const char* name, float defaultValue, float& result) {
  pugi::xml_attribute a = node.attribute(name);
  if (!a) {
    result = defaultValue;
    return false;
  }
  auto v = KUtil::ParseDouble(a.value());
  result = v ? static_cast<float>(*v) : 0.0f;
  return v.has_value();
}

Engine::Vec3 XMLExtensions::GetAttrVector3(const pugi::xml_node& node, const char* name, Engine::Vec3 dv) {
  pugi::xml_attribute a = node.attribute(name);
  if (!a) return dv;
  // Parsing works on a copy, so a failure halfway cannot leak partly read components into the
  // result.
  Engine::Vec3 v = dv;
  if (!KUtil::TryParse(a.value(), v, ' ')) return dv;
  return v;
}

pugi::xml_node XMLExtensions::GetChild(const pugi::xml_node& node, const char* name) {
  try {
    return node.select_node(name).node();
  } catch (const pugi::xpath_exception&) {
    return {};
  }
}

std::vector<pugi::xml_node> XMLExtensions::GetChilds(const pugi::xml_node& node, const char* name) {
  std::vector<pugi::xml_node> out;
  try {
    // An XPath match may be an attribute, whose node() is empty; such matches are left out.
    for (const auto& x : node.select_nodes(name))
      if (x.node()) out.push_back(x.node());
  } catch (const pugi::xpath_exception&) {
  }
  return out;
}

std::string XMLExtensions::GetNodeValue(const pugi::xml_node& node, const char* nodeName, const std::string& defaultValue) {
  pugi::xml_node n = GetChild(node, nodeName);
  if (!n) return defaultValue;
  return n.child_value();
}

std::string XMLExtensions::GetNodeValue(const pugi::xml_node& node) {
  pugi::xml_node first = node.first_child();
  if (!first) return "";
  // Takes the first child itself when it is text or CDATA, otherwise the text inside that child
  // element.
  std::string v = first.type() == pugi::node_pcdata || first.type() == pugi::node_cdata ? first.value() : first.text().get();
  const auto b = v.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  const auto e = v.find_last_not_of(" \t\r\n");
  return v.substr(b, e - b + 1);
}

}  // namespace Kavo
