#pragma once
// The debug log: printf-style lines without levels, off unless switched on (the MIDI trace is long).

#include <functional>
#include <string_view>

namespace engine {

/// Writes one formatted line when the log is enabled; a missing trailing newline is added.
void log(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// Switches the debug log on or off (off by default).
void setLogEnabled(bool enabled);
bool isLogEnabled();
/// True when a line logged now goes somewhere: the log is on, or a sink takes lines while it is off. Lets
/// a caller skip building many lines that would be dropped.
bool isLogActive();

/// Receives every line (without trailing newline) instead of stderr; an empty function restores stderr.
/// Tests use it to capture lines; a sink sees lines even while the log is disabled only if
/// `captureWhenDisabled` is true.
void setLogSink(std::function<void(std::string_view line)> sink, bool captureWhenDisabled = false);

}  // namespace engine
