#pragma once
// The named events of the quiz: the stage selection, the play window and the timer raise them,
// the quiz scene handles them while it is active.
namespace Kavo::Mossbrick {

// A stage button was pressed (no argument).
inline constexpr const char* kStartQuizEvent = "StartQuiz";
// An answer was given: +20 for a right one, -20 for a wrong one (int).
inline constexpr const char* kSetQuizCurrentScoreEvent = "SetQuizCurrentScore";
// The quiz is over: the timer ran out or the last question was answered (no argument).
inline constexpr const char* kQuizTimeOutEvent = "QuizTimeOut";
// The pause button or the pause popup's close button toggles the countdown (no argument).
inline constexpr const char* kPauseTimerEvent = "PauseTimer";

}  // namespace Kavo::Mossbrick
