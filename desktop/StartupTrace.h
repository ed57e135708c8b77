#pragma once
// Start-up milestones, for measuring a cold start from outside the process. With HQ_STARTUP_TRACE set in
// the environment each milestone prints one line on stderr:
//
//   startup: <milestone> <milliseconds since main began> ms, clock <steady clock in nanoseconds>
//
// The steady clock is the system's monotonic clock, so a launcher that reads the same clock before it
// starts the process can add the time spent before main (loading the executable and its libraries).
// HQ_STARTUP_TRACE=quit also ends the game after the first frame of the scene that follows the splash.
// Without the variable nothing is printed and marking costs one branch.

#include <string_view>

namespace desktop::startup {

/// The text every milestone line begins with.
inline constexpr std::string_view kLinePrefix = "startup: ";

/// Starts the clock (main calls it first); later calls do nothing.
void begin();
/// Whether milestones are printed.
bool enabled();
/// Whether the game should end after the first frame past the splash (HQ_STARTUP_TRACE=quit).
bool quitAfterFirstScene();
/// Prints one milestone line (any thread); nothing when disabled.
void mark(std::string_view milestone);

}  // namespace desktop::startup
