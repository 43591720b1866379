// Type-registry entries of the framework core's components, so scene files can add and set them.
#include "engine/reflect/type_registry.h"
#include "framework/core/k_event_handler.h"
#include "framework/core/k_event_timer.h"
#include "framework/core/k_logger.h"
#include "framework/core/k_object.h"
#include "framework/core/k_scheduler.h"
#include "framework/core/k_util.h"

namespace Kavo {
BOOST_DESCRIBE_STRUCT(KEventTimer, (), (Duration, EventName, Play, Pause, Resume, Finish, Stop))
}  // namespace Kavo

MB_REGISTER_TYPE(Kavo::KEventTimer, "Kavo.KEventTimer");
MB_REGISTER_TYPE(Kavo::KScheduler, "Kavo.KScheduler");
MB_REGISTER_TYPE(Kavo::KObject, "Kavo.KObject");
MB_REGISTER_ENUM(Kavo::eEntityEventAutoRemove, "Kavo.eEntityEventAutoRemove");
MB_REGISTER_ENUM(Kavo::eLogColor, "Kavo.eLogColor");
MB_REGISTER_ENUM(Kavo::eEaseCurveType, "Kavo.eEaseCurveType");
