#pragma once
// CsvRecord<Derived>: the part of a record that follows from its field list. A record type
// describes its fields with BOOST_DESCRIBE_CLASS and derives from CsvRecord<itself>; it then
// gets copies, automatic binding by field type and by header name, and its values for Save.
//
// Automatic binding by field type reads the row into a fresh record, one column per scalar,
// text, enumeration, vector ("x,y,z"), list ("a#b#c") or dictionary ("k,v#k,v") field, walking
// the fields from the last listed to the first and descending into nested described types; so
// the row's first column lands in the last listed field. Text views (std::string_view and arrays
// of them) are written for Save but bound only by the record's own Parse, which gives them bytes
// that outlive the row.
#include <array>
#include <map>
#include <type_traits>

#include "game/data/csv_data_base.h"

namespace Kavo::Mossbrick {

namespace csv_detail {

template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {
  using Element = T;
};
template <class T>
struct IsArray : std::false_type {};
template <class T, std::size_t N>
struct IsArray<std::array<T, N>> : std::true_type {};
template <class T>
struct IsMap : std::false_type {};
template <class K, class V, class C, class A>
struct IsMap<std::map<K, V, C, A>> : std::true_type {
  using Key = K;
  using Mapped = V;
};

template <class T>
constexpr bool kScalar = std::is_arithmetic_v<T> || std::is_enum_v<T> || std::is_same_v<T, std::string>;

inline constexpr unsigned kAllFields =
    boost::describe::mod_public | boost::describe::mod_protected | boost::describe::mod_private;

inline const std::string& Column(const std::vector<std::string>& row, std::size_t& at) {
  if (at >= row.size())
    throw CsvRowError("the row has " + std::to_string(row.size()) + " columns; field " + std::to_string(at + 1) +
                      " has none");
  return row[at++];
}

template <class T>
void ReadValue(T& out, const std::vector<std::string>& row, std::size_t& at);

template <class T>
void ReadFields(T& out, const std::vector<std::string>& row, std::size_t& at) {
  // Last listed field first.
  using Members = boost::mp11::mp_reverse<boost::describe::describe_members<T, kAllFields>>;
  boost::mp11::mp_for_each<Members>([&](auto D) {
    if constexpr (std::is_member_object_pointer_v<decltype(D.pointer)>) ReadValue(out.*D.pointer, row, at);
  });
}

template <class T>
void ReadValue(T& out, const std::vector<std::string>& row, std::size_t& at) {
  if constexpr (kScalar<T>) {
    out = CsvData_base::ConvertCell<T>(Column(row, at));
  } else if constexpr (std::is_same_v<T, Engine::Vec3>) {
    out = CsvData_base::ParseVector3(Column(row, at));
  } else if constexpr (IsVector<T>::value) {
    using E = typename IsVector<T>::Element;
    const std::string& cell = Column(row, at);
    out.clear();
    if constexpr (kScalar<E>)
      for (auto& piece : CsvData_base::ParseStringArray(cell, "#")) out.push_back(CsvData_base::ConvertCell<E>(piece));
  } else if constexpr (IsMap<T>::value) {
    out.clear();
    if constexpr (kScalar<typename IsMap<T>::Key> && kScalar<typename IsMap<T>::Mapped>)
      CsvData_base::ParseDictionary(out, Column(row, at), "#", ",");
    else
      ++at;
  } else if constexpr (boost::describe::has_describe_members<T>::value) {
    T fresh{};
    ReadFields(fresh, row, at);
    out = std::move(fresh);
  }
}

// Header binding is stricter than field binding: text that does not convert is an error.
template <class T>
void ReadNamed(T& out, const std::string& cell, const char* name) {
  auto fail = [&] { throw CsvRowError(std::string("column ") + name + ": \"" + cell + "\" does not convert"); };
  if constexpr (std::is_same_v<T, bool>) {
    auto v = CsvData_base::TryParseBool(cell);
    if (!v) fail();
    out = *v;
  } else if constexpr (std::is_enum_v<T>) {
    out = CsvData_base::ParseEnum<T>(cell);
  } else if constexpr (std::is_integral_v<T>) {
    auto v = CsvData_base::TryParseLong(cell);
    if (!v) fail();
    out = static_cast<T>(*v);
  } else if constexpr (std::is_floating_point_v<T>) {
    auto v = CsvData_base::TryParseDouble(cell);
    if (!v) fail();
    out = static_cast<T>(*v);
  } else if constexpr (std::is_same_v<T, std::string>) {
    out = cell;
  } else if constexpr (std::is_same_v<T, Engine::Vec3>) {
    out = CsvData_base::ParseVector3(cell);
  } else if constexpr (IsVector<T>::value) {
    using E = typename IsVector<T>::Element;
    if constexpr (std::is_arithmetic_v<E> && !std::is_same_v<E, bool>) {
      out.clear();
      for (auto& piece : CsvData_base::ParseStringArray(cell, "#")) out.push_back(CsvData_base::ConvertCell<E>(piece));
    }
  } else if constexpr (IsMap<T>::value) {
    if constexpr (kScalar<typename IsMap<T>::Key> && kScalar<typename IsMap<T>::Mapped>) {
      out.clear();
      CsvData_base::ParseDictionary(out, cell, "#", ",");
    }
  }
}

template <class T>
std::string CellText(const T& v) {
  if constexpr (std::is_same_v<T, bool>) {
    return v ? "True" : "False";
  } else if constexpr (std::is_enum_v<T>) {
    std::string name;
    boost::mp11::mp_for_each<boost::describe::describe_enumerators<T>>([&](auto D) {
      if (name.empty() && D.value == v) name = D.name;
    });
    return name;
  } else if constexpr (std::is_arithmetic_v<T>) {
    std::string s = std::to_string(v);
    if constexpr (std::is_floating_point_v<T>) {
      while (!s.empty() && s.back() == '0') s.pop_back();
      if (!s.empty() && s.back() == '.') s.pop_back();
    }
    return s;
  } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view>) {
    return std::string(v);
  } else if constexpr (std::is_same_v<T, Engine::Vec3>) {
    return CellText(v.x) + "," + CellText(v.y) + "," + CellText(v.z);
  } else if constexpr (IsArray<T>::value) {
    std::string s;
    for (std::size_t i = 0; i < v.size(); ++i) s += (i ? "#" : "") + CellText(v[i]);
    return s;
  } else if constexpr (IsVector<T>::value) {
    std::string s;
    if constexpr (kScalar<typename IsVector<T>::Element>)
      for (std::size_t i = 0; i < v.size(); ++i) s += (i ? "#" : "") + CellText(v[i]);
    return s;
  } else if constexpr (IsMap<T>::value) {
    std::string s;
    if constexpr (kScalar<typename IsMap<T>::Key> && kScalar<typename IsMap<T>::Mapped>)
      for (auto& [k, m] : v) s += (s.empty() ? "" : "#") + CellText(k) + "," + CellText(m);
    return s;
  } else {
    return {};
  }
}

}  // namespace csv_detail

template <class Derived>
class CsvRecord : public CsvData_base {
 public:
  using CsvData_base::AutoParse;

  void AutoParse(const std::vector<std::string>& inputData) override {
    Derived fresh{};
    std::size_t at = 0;
    csv_detail::ReadFields(fresh, inputData, at);
    Self() = std::move(fresh);
  }

  void AutoParse(const std::vector<std::string>& attribute, const std::vector<std::string>& inputData) override {
    using Members = boost::describe::describe_members<Derived, boost::describe::mod_public>;
    for (std::size_t i = 0; i < attribute.size() && i < inputData.size(); ++i) {
      boost::mp11::mp_for_each<Members>([&](auto D) {
        if constexpr (std::is_member_object_pointer_v<decltype(D.pointer)>) {
          if (attribute[i] == D.name) csv_detail::ReadNamed(Self().*D.pointer, inputData[i], D.name);
        }
      });
    }
  }

  std::shared_ptr<CsvData_base> Clone() const override { return std::make_shared<Derived>(Self()); }
  // Records hold values (texts, numbers, vectors of them), so a copy shares nothing.
  std::shared_ptr<CsvData_base> DeepClone() const override { return std::make_shared<Derived>(Self()); }

  std::vector<std::string> FieldTexts() const override {
    using Members = boost::mp11::mp_reverse<boost::describe::describe_members<Derived, csv_detail::kAllFields>>;
    std::vector<std::string> out;
    boost::mp11::mp_for_each<Members>([&](auto D) {
      if constexpr (std::is_member_object_pointer_v<decltype(D.pointer)>)
        out.push_back(csv_detail::CellText(Self().*D.pointer));
    });
    return out;
  }

 private:
  Derived& Self() { return static_cast<Derived&>(*this); }
  const Derived& Self() const { return static_cast<const Derived&>(*this); }
};

}  // namespace Kavo::Mossbrick
