/*
 * Fills a stage button's star pictures from level 0 of the star table.
 */
#include "game/data/level_stars.h"

#include "game/data/star_data_manager.h"
#include "game/server/mb_net_data_center.h"

namespace Kavo::Mossbrick {

MB_REGISTER_TYPE(Level_Stars, "Kavo.Mossbrick.Level_Stars");
MB_METHOD_PARAMS(Level_Stars, Initinfo, "stage");

void Level_Stars::Initinfo(int stage) {
  // SchoolClass counts from 1, so it is lowered by one for the table; `stage` is an index already.
  const int grade = MbNetDataCenter::User->SchoolClass;
  auto* stars = StarDataManager::Instance();
  // A grade or stage outside the table shows no stars.
  const int n = stars ? stars->GetStars(grade - 1, stage, 0) : 0;
  // With n = 2, pictures 0 and 1 are filled and picture 2 is empty.
  for (std::size_t i = 0; i < 3 && i < star_image.size(); ++i)
    if (auto* image = star_image[i].Get()) image->SetSprite(static_cast<int>(i) < n ? star_fill : star_empty);
}

}  // namespace Kavo::Mossbrick
