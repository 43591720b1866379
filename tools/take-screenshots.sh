#!/usr/bin/env bash
# Takes the README's pictures of every screen from the real window under a virtual display:
# one run of the game against its embedded school server on a fresh data folder, driven by a
# script (an account login, grade 4, a whole quiz of stage 1, making a lamp, furnishing the
# house, the gallery and the ranking), writing docs/screenshots/*.png.
#
#   tools/take-screenshots.sh [OUT_DIR]      (default docs/screenshots)
#
# Needs a built game (./run.sh or cmake --build --preset dev) and xvfb-run. MB_BUILD_DIR picks
# another build folder, MB_SHOT_SIZE another window size (default 1280x720).
set -euo pipefail
cd "$(dirname "$0")/.."

build=${MB_BUILD_DIR:-build/dev}
exe=$build/app/mossbrick
out=${1:-docs/screenshots}
size=${MB_SHOT_SIZE:-1280x720}
table="assets/Resources/03. Data/Q4.txt"

[[ -x $exe ]] || { echo "take-screenshots: no $exe; build first (./run.sh or cmake --build --preset dev)" >&2; exit 1; }
command -v xvfb-run > /dev/null || { echo "take-screenshots: xvfb-run is missing (Debian package xvfb)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
shots=$work/shots
mkdir -p "$shots"

# The answer (0-3) to question n of grade 4, stage 1 is the row 41000+n's answer number less one.
declare -a right
while IFS=$'\t' read -r id _ _ _ _ _ _ answer _; do
  if [[ $id =~ ^410([0-2][0-9])$ ]] && (( 10#${BASH_REMATCH[1]} < 25 )); then
    right[10#${BASH_REMATCH[1]}]=$((answer - 1))
  fi
done < "$table"
(( ${#right[@]} == 25 )) || { echo "take-screenshots: $table lacks questions of grade 4, stage 1" >&2; exit 1; }

answer() {  # answer N: the right answer to question N, then close its feedback
  cat <<EOF
until-tappable field:MbWindow_QuizPlay.Button_Answers[${right[$1]}] 5
tap-field MbWindow_QuizPlay.Button_Answers[${right[$1]}]
until-tappable field:MbWindow_QuizPlay.FeedBack_AnswerCloseButton 5
EOF
  [[ ${2:-} ]] && printf 'wait 0.8\nscreenshot %s\n' "$2"
  echo "tap-field MbWindow_QuizPlay.FeedBack_AnswerCloseButton"
}

lobby=MbScene_Lobby/Canvas_Lobby
{
  cat <<EOF
until-active MbScene_Enterance 10
until-tappable MbScene_Enterance/LogInPanel/Panel/Input_Id 10
tap MbScene_Enterance/LogInPanel/Panel/Input_Id
type student1
tap MbScene_Enterance/LogInPanel/Panel/Input_Password
type mossbrick1
wait 0.5
screenshot $shots/login.png
tap MbScene_Enterance/LogInPanel/Panel/Btn_LogIn
until-inactive MbScene_Enterance/LogInPanel 10
until-tappable MbScene_Enterance/Canvas_Enterance/Btn_GameStart 5
wait 1
screenshot $shots/entrance.png
tap MbScene_Enterance/Canvas_Enterance/Btn_GameStart
until-tappable MbScene_Enterance/Canvas_Enterance/SelectClass/Panel/Btn_Class4 2
wait 0.5
screenshot $shots/grade.png
tap MbScene_Enterance/Canvas_Enterance/SelectClass/Panel/Btn_Class4
until-tappable $lobby/BaseUI/Btn_Quiz 6
wait 1
screenshot $shots/lobby.png
tap $lobby/BaseUI/Btn_Quiz
until-tappable field:MbWindow_QuizSelect.StageButtons[0] 6
tap-field MbWindow_QuizSelect.StageButtons[0]
until-tappable field:MbWindow_QuizPlay.Button_Answers[$(( (right[0] + 1) % 4 ))] 5
tap-field MbWindow_QuizPlay.Button_Answers[$(( (right[0] + 1) % 4 ))]
until-tappable field:MbWindow_QuizPlay.FeedBack_WrongCloseButton 5
wait 0.8
screenshot $shots/quiz-wrong.png
tap-field MbWindow_QuizPlay.FeedBack_WrongCloseButton
EOF
  answer 0 "$shots/quiz-right.png"
  answer 1
  answer 2
  # Question 4 of the stage has a picture.
  cat <<EOF
until-tappable field:MbWindow_QuizPlay.Button_Answers[${right[3]}] 5
wait 0.5
screenshot $shots/quiz-picture.png
EOF
  for n in $(seq 3 24); do answer "$n"; done
  cat <<EOF
until-active MbScene_Quiz/Canvas_Quiz/Window_QuizResult 5
until-tappable field:MbWindow_QuizResult.ExitQuiz 5
wait 1.5
screenshot $shots/result.png
tap-field MbWindow_QuizResult.ExitQuiz
until-tappable $lobby/BaseUI/Btn_FurnitureMakingSelection 6
tap $lobby/BaseUI/Btn_FurnitureMakingSelection
until-active $lobby/Window_FurnitureMakingSelection 2
tap Furniture_Lamp
wait 0.5
screenshot $shots/making-selection.png
tap $lobby/Window_FurnitureMakingSelection/Btn_Make
until-active $lobby/Window_FurnitureMaking 2
drag Block3 Outline_Block3_0
drag Block1 Outline_Block1_0
drag Block0 Outline_Block0_0
wait 0.5
screenshot $shots/making-board.png
drag Block2 Outline_Block2_0
drag Block2 Outline_Block2_1
until-active $lobby/Window_FurnitureMaking/Btn_Make 1
wait 0.6
tap $lobby/Window_FurnitureMaking/Btn_Make
until-active $lobby/Window_FurnitureMaking/PopupO 1
tap $lobby/Window_FurnitureMaking/PopupO/Panel/Btn_OK
until-active $lobby/Window_FurnitureMakingSelection 2
tap $lobby/Window_FurnitureMakingSelection/Btn_Close
tap $lobby/BaseUI/Btn_FurnitureArrangement
until-active MbListItem_DragFurniture#2 2
drag MbListItem_DragFurniture#0 cell:4,6
frames 2
drag MbListItem_DragFurniture#0 cell:7,6
frames 2
tap cell:7,6
until-active $lobby/GlobalButton 2
wait 0.5
screenshot $shots/arrangement.png
tap $lobby/Window_FurnitureArrangement/Btn_Close
tap $lobby/BaseUI/Btn_PictureGallery
until-active $lobby/Window_PictureGallery 2
tap-text "사진 찍기"
frames 2
tap-text "사진 찍기"
until-active MbListItem_Picture#1 2
wait 0.5
screenshot $shots/gallery.png
tap $lobby/Window_PictureGallery/Btn_Close
tap $lobby/BaseUI/Btn_Ranking
tap $lobby/Window_Ranking/Btn_OpenRank
until-active RankingPage 2
until-active MbListItem_Ranking#0 5
wait 0.5
screenshot $shots/ranking.png
quit
EOF
} > "$work/tour.script"

SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 1920x1080x24" \
  "$exe" --window "$size" --data-dir "$work/data" --furniture Desk_1,Chair_0 --script "$work/tour.script"

mkdir -p "$out"
cp "$shots"/*.png "$out"/
echo "take-screenshots: $(ls "$shots" | wc -l) pictures in $out"
