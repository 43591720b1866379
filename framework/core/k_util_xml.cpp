// KUtil: XML forms of described classes, through their JSON trees.
#include "framework/core/k_util.h"

namespace Kavo::detail {

// Fills a node the caller has already created and named. Keys become child element names and array
// elements become "item" children, so {"a":[1,2]} gives an "a" element holding two "item" elements
// with the texts 1 and 2.
void JsonToXml(const Json& j, pugi::xml_node node) {
  if (j.is_object()) {
    for (auto it = j.begin(); it != j.end(); ++it) JsonToXml(it.value(), node.append_child(it.key().c_str()));
  } else if (j.is_array()) {
    for (const auto& e : j) JsonToXml(e, node.append_child("item"));
  } else if (j.is_string()) {
    node.text().set(j.get<std::string>().c_str());
  } else if (j.is_null()) {
    // An attribute marks null because an empty element is already what an empty string, array or
    // object leaves behind.
    node.append_attribute("null").set_value(true);
  } else {
    node.text().set(j.dump().c_str());
  }
}

namespace {
// Reads a node with no shape to go by: child elements make it a container, otherwise its text
// decides the type.
Json Guess(const pugi::xml_node& node) {
  if (node.attribute("null").as_bool()) return Json(nullptr);
  if (node.first_child() && node.first_child().type() == pugi::node_element) {
    // One child with another name is enough to make the result an object, where a repeated name
    // keeps its last value.
    bool allItems = true;
    for (auto c : node.children())
      if (std::string_view(c.name()) != "item") allItems = false;
    Json out = allItems ? Json::array() : Json::object();
    for (auto c : node.children()) {
      if (allItems) out.push_back(Guess(c));
      else out[c.name()] = Guess(c);
    }
    return out;
  }
  const std::string text = node.text().get();
  if (text == "true") return Json(true);
  if (text == "false") return Json(false);
  // Integers are tried first so that a text such as 12 does not become a floating-point value.
  if (auto i = KUtil::ParseInt(text)) return Json(*i);
  if (auto d = KUtil::ParseDouble(text)) return Json(*d);
  return Json(text);
}
}  // namespace

// The shape is a sample value whose types steer the reading; a null mark on the node overrides it.
Json XmlToJson(const pugi::xml_node& node, const Json& shape) {
  if (node.attribute("null").as_bool()) return Json(nullptr);
  if (shape.is_object()) {
    Json out = Json::object();
    for (auto it = shape.begin(); it != shape.end(); ++it) {
      pugi::xml_node child = node.child(it.key().c_str());
      // A missing child leaves its key out instead of setting null, and elements the shape does
      // not name are ignored.
      if (child) out[it.key()] = XmlToJson(child, it.value());
    }
    return out;
  }
  if (shape.is_array()) {
    Json out = Json::array();
    // The first sample element stands for all items; with an empty sample array, or a null first
    // element, each item is guessed.
    const Json elementShape = shape.empty() ? Json() : shape.front();
    for (auto c : node.children("item")) out.push_back(elementShape.is_null() ? Guess(c) : XmlToJson(c, elementShape));
    return out;
  }
  const std::string text = node.text().get();
  if (shape.is_string()) return Json(text);
  if (shape.is_boolean()) {
    if (text == "true") return Json(true);
    if (text == "false") return Json(false);
    return Json(text);  // of the wrong shape: the conversion refuses it
  }
  // This test comes before is_number(), which holds for integers too.
  if (shape.is_number_integer()) {
    if (auto i = KUtil::ParseInt(text)) return Json(*i);
    return Json(text);
  }
  if (shape.is_number()) {
    if (auto d = KUtil::ParseDouble(text)) return Json(*d);
    return Json(text);
  }
  return Guess(node);
}

}  // namespace Kavo::detail
