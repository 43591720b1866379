#pragma once
// A small scene for the script runner's tests: a Korean greeting, a few buttons that react to the
// pointer, a slider, a scroll list and boxes on a floor seen from a quarter view.
#include <boost/describe.hpp>

#include "engine/core/component.h"
#include "engine/ui/button.h"
#include "engine/ui/text.h"

namespace Mossbrick {

// Counts presses of the example's buttons and greets in the log.
class ExampleController : public Engine::Behaviour {
 public:
  Engine::Ref<Engine::Text> title;
  Engine::Ref<Engine::Text> counter;
  Engine::Ref<Engine::Button> countButton;
  Engine::Ref<Engine::Button> helloButton;
  int count = 0;

  void OnCount();
  void OnHello();

 protected:
  void Start() override;
};
BOOST_DESCRIBE_STRUCT(ExampleController, (Engine::Behaviour), (title, counter, countButton, helloButton, count, OnCount, OnHello))

// Builds the example into the engine scene; true when it was built.
bool BuildExampleScene();

}  // namespace Mossbrick
