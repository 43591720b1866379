/*
 * Maps a colour to its rich-text opening tag and hands finished text to the engine's log at the
 * matching level.
 */
#include "framework/core/k_logger.h"

#include "engine/core/log.h"

namespace Kavo {

std::string KLogger::ColorOpenTag(eLogColor col) {
  switch (col) {
    case eLogColor::BLACK: return "<color=black>";
    case eLogColor::RED: return "<color=red>";
    case eLogColor::YELLOW: return "<color=yellow>";
    case eLogColor::BLUE: return "<color=blue>";
    case eLogColor::GRAY: return "<color=gray>";
    case eLogColor::GREEN: return "<color=green>";
    case eLogColor::CYAN: return "<color=cyan>";
    case eLogColor::CLEAR: return "<color=clear>";
    case eLogColor::WHITE: return "<color=white>";
  }
  // Reached only by a value outside the enumeration, such as 9 cast to it, so ColorWrite still
  // gets an opening for its closing tag.
  return "<color=white>";
}

void KLogger::Info(const std::string& text) { Engine::Log::Info(text); }
void KLogger::Warning(const std::string& text) { Engine::Log::Warning(text); }
void KLogger::Error(const std::string& text) { Engine::Log::Error(text); }

}  // namespace Kavo
