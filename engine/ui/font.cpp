/*
 * Builds font assets that record a file path, and finds the default one once. Default keeps its
 * result in s_default, which SetDefaultFile can fill beforehand or replace later; holders of the
 * earlier shared pointer keep the earlier font.
 */
#include "engine/ui/font.h"

#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <filesystem>

#include "engine/core/log.h"

namespace Engine {

namespace {
std::shared_ptr<Font> s_default;

std::string FindWithFontconfig(const char* family) {
  std::string found;
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (!config) return found;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family));
  // Fontconfig needs both substitution passes on the pattern before FcFontMatch for a correct
  // match.
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(config, pattern, &result);
  if (match) {
    FcChar8* file = nullptr;
    FcChar8* matchedFamily = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) {
      // Fontconfig always answers with something; take it only when it is the family asked for.
      if (FcPatternGetString(match, FC_FAMILY, 0, &matchedFamily) == FcResultMatch && matchedFamily &&
          std::string(reinterpret_cast<char*>(matchedFamily)).find("Nanum") != std::string::npos)
        found = reinterpret_cast<char*>(file);
    }
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  FcConfigDestroy(config);
  return found;
}
}  // namespace

std::shared_ptr<Font> Font::FromFile(std::string file) {
  auto f = std::make_shared<Font>();
  f->file = std::move(file);
  return f;
}

void Font::SetDefaultFile(std::string file) { s_default = FromFile(std::move(file)); }

std::shared_ptr<Font> Font::Default() {
  if (s_default) return s_default;
  std::string file;
  // A variable that is set but empty counts as unset, and the search goes on.
  if (const char* env = std::getenv("MB_FONT"); env && *env) file = env;
  if (file.empty()) file = FindWithFontconfig("NanumGothic");
  if (file.empty() && std::filesystem::exists("/usr/share/fonts/truetype/nanum/NanumGothic.ttf"))
    file = "/usr/share/fonts/truetype/nanum/NanumGothic.ttf";
  if (file.empty()) Log::Error("No font for texts: install fonts-nanum or set MB_FONT to a font file");
  // Cached even when the file is empty, so the search and the error are not repeated on each call.
  s_default = FromFile(file);
  s_default->path = "NanumGothic";
  return s_default;
}

}  // namespace Engine
