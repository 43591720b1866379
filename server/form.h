#pragma once
// Reads an HTML form body (application/x-www-form-urlencoded) strictly: a broken escape,
// text that is not UTF-8, a NUL or a field given twice makes the whole form unreadable.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace MbServer {

using Form = std::map<std::string, std::string, std::less<>>;

std::optional<Form> ParseForm(std::string_view body);

} // namespace MbServer
