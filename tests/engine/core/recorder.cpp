/*
 * Registers Recorder for look-up by name and names Ping's parameter.
 */
#include "tests/engine/core/recorder.h"

MB_REGISTER_TYPE(EngineTest::Recorder, "EngineTest.Recorder");
MB_METHOD_PARAMS(EngineTest::Recorder, Ping, "times");
