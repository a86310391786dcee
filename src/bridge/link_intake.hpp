// Link intake: turns candidate strings into "deep-link" events {"url": <the string>} for the
// page. Two entry points, one event: command-line and second-start arguments go through the
// prefix test; links that the desktop's URL-handler facility reports are all forwarded.
//
// Pure functions over an EventSink; safe on any thread the sink allows (any).
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "app/events.hpp"

namespace tw::bridge {

inline constexpr char kDeepLinkEvent[] = "deep-link";

// True for a link of the program: at least 11 bytes beginning with exactly "reforger://", or at
// least 13 bytes beginning with exactly "twlauncher://". Byte for byte and case-sensitive; no
// trimming and no further validation.
bool is_program_link(std::string_view candidate);

// Emits "deep-link" for each candidate that passes the prefix test, in order, unchanged. The
// executable's own path (the first argument of a command line) never passes.
void intake_links(std::span<const std::string> candidates, app::EventSink& sink);

// Emits "deep-link" for every URL, in order, unchanged (links already recognised as ours).
void forward_links(std::span<const std::string> urls, app::EventSink& sink);

// A second start of the executable: brings the main window forward first, then takes the
// second start's whole argument list through `intake_links`.
void handle_second_instance(std::span<const std::string> args, const std::function<void()>& raise_window,
                            app::EventSink& sink);

}  // namespace tw::bridge
