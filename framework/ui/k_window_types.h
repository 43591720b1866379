#pragma once
// The shared vocabulary of the framework's windows: window and pop-up identifiers and the
// message box's kinds and buttons.
#include <cstdint>

#include <boost/describe/enum.hpp>

namespace Kavo {

enum class eWindowID : std::int32_t {
  None = 0, Enterance = 1, StageSelect = 2, FurnitureMakingSelection = 3, FurnitureMaking = 4,
  FurnitureArrangement = 5, PictureGallery = 6, Ranking = 7, Quiz = 8, QuizResult = 9, Max = 10,
};
BOOST_DESCRIBE_ENUM(eWindowID, None, Enterance, StageSelect, FurnitureMakingSelection, FurnitureMaking,
                    FurnitureArrangement, PictureGallery, Ranking, Quiz, QuizResult, Max)

enum class ePopUpID : std::int32_t { None = 0, QuizHint = 1, QuizResult = 2, Explanation = 3, MessageBox = 4, Max = 5 };
BOOST_DESCRIBE_ENUM(ePopUpID, None, QuizHint, QuizResult, Explanation, MessageBox, Max)

enum class eMessageBoxType : std::int32_t { None = 0, OK = 1, YESNO = 2 };
BOOST_DESCRIBE_ENUM(eMessageBoxType, None, OK, YESNO)

enum class eMessageBoxButton : std::int32_t { OK = 0, YES = 1, NO = 2 };
BOOST_DESCRIBE_ENUM(eMessageBoxButton, OK, YES, NO)

}  // namespace Kavo
