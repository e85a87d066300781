#pragma once
// The browser page the web build runs in. Main thread only.

#include <functional>

namespace engine::web {

/// Hands the frame loop to the browser: `frame` is called once per animation frame the page
/// shows, until it returns false. Returns at once to the caller's caller: the call unwinds
/// the stack without running destructors, so everything `frame` uses lives on the heap.
/// Called once per program.
void RunAnimationFrames(std::function<bool()> frame);

/// Milliseconds since the page started loading (performance.now()), for pacing frames.
double PageMilliseconds();

/// True when the page is cross-origin isolated (its server sent the COOP and COEP headers),
/// which threads need.
bool CrossOriginIsolated();

/// Calls `hidden` each time the page is hidden (another tab, the app switcher, closing):
/// visibilitychange to "hidden" and pagehide. The last moment a closing page is sure to
/// have; what it starts (IndexedDB writes) goes on after the page has gone.
void OnPageHidden(std::function<void()> hidden);

/// Tells the page the program has ended with this exit code (Module.minivaExitCode), as a
/// desktop program's parent would learn it.
void ReportExitCode(int code);

/// Browsers start audio suspended until the person touches, clicks or types. This resumes
/// the page's audio (SDL's audio context) at the first such gesture, and keeps listening
/// until it runs: a touch that starts a swipe does not count as a gesture on every browser.
void UnlockAudioOnFirstGesture();

}  // namespace engine::web
