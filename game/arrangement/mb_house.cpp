/*
 * Awake records the house as the class-wide current one. Hiding it leaves it current, so it can
 * still be reached and shown again.
 */
#include "game/arrangement/mb_house.h"

#include "engine/core/scene_object.h"
#include "framework/core/k_framework_state.h"

namespace Kavo::Mossbrick {

MB_REGISTER_TYPE(MbHouse, "Kavo.Mossbrick.MbHouse");

namespace {
const bool s_resetAdded = (KFrameworkState::AddReset([] { MbHouse::ResetClassState(); }), true);
}

void MbHouse::Awake() { s_current = this; }

void MbHouse::Active() { Owner()->SetActive(true); }

void MbHouse::DeActive() { Owner()->SetActive(false); }

}  // namespace Kavo::Mossbrick
