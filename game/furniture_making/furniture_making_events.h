#pragma once
// The named events the furniture-making windows, rows and blocks talk through.
namespace Kavo::Mossbrick::FurnitureMakingEvents {

inline constexpr const char* NeedBlock[4] = {"NeedBlock0", "NeedBlock1", "NeedBlock2", "NeedBlock3"};
inline constexpr const char* SetSelectedFurniture = "SetSelectedFurniture";
inline constexpr const char* SetSelected = "SetSelected";
inline constexpr const char* EnableWarningText = "EnableWarningText";
inline constexpr const char* DisableWarningText = "DisableWarningText";
inline constexpr const char* ActiveMakeButton = "ActiveMakeButton";
inline constexpr const char* SetRealBlockCount = "SetRealBlockCount";

}  // namespace Kavo::Mossbrick::FurnitureMakingEvents
