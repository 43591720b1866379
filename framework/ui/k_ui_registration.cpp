// Registers the framework's interface components and enumerations with the type registry, so
// scene and template files can place them and persistent click listeners can call them.
#include "engine/reflect/type_registry.h"
#include "framework/ui/k_head_up_display.h"
#include "framework/ui/k_input_system.h"
#include "framework/ui/k_window_base.h"
#include "framework/ui/k_window_manager.h"

namespace Kavo {

MB_REGISTER_ENUM(eWindowID, "Kavo.eWindowID");
MB_REGISTER_ENUM(ePopUpID, "Kavo.ePopUpID");
MB_REGISTER_ENUM(eMessageBoxType, "Kavo.eMessageBoxType");
MB_REGISTER_ENUM(eMessageBoxButton, "Kavo.eMessageBoxButton");
MB_REGISTER_ENUM(eHudType, "Kavo.eHudType");
MB_REGISTER_ENUM(eHudBillboardType, "Kavo.eHudBillboardType");

MB_REGISTER_TYPE(KWindowManager, "Kavo.KWindowManager");
MB_REGISTER_TYPE(KWindow_base, "Kavo.KWindow_base");
MB_REGISTER_TYPE(KWindow_Loading, "Kavo.KWindow_Loading");
MB_REGISTER_TYPE(KWindow_MessageBox, "Kavo.KWindow_MessageBox");
MB_REGISTER_TYPE(KListItem_base, "Kavo.KListItem_base");
MB_REGISTER_TYPE(KRotateUI, "Kavo.KRotateUI");
MB_REGISTER_TYPE(KInputSystem, "Kavo.KInputSystem");
MB_REGISTER_TYPE(KHeadUpDisplay, "Kavo.KHeadUpDisplay");
MB_REGISTER_TYPE(KHeadUpDisplayCanvas, "Kavo.KHeadUpDisplayCanvas");
MB_REGISTER_TYPE(KHeadUpDisplayManager, "Kavo.KHeadUpDisplayManager");
MB_REGISTER_TYPE(KHeadUpDisplayExample, "Kavo.KHeadUpDisplayExample");

}  // namespace Kavo
