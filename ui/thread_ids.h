// Identifiers under which the program's two long-lived threads are registered
// (nbase::ThreadManager); posting a task to one of them names it here.
#pragma once

// The UI thread: the process's main thread, registered by app/main_thread.cpp for
// the whole run; it owns every window and ends the program when its loop ends.
inline constexpr int kThreadUi = 0;
// The misc thread ("Global Misc Thread"): started by the UI thread before the
// wizard shows and stopped after its loop ends; runs the install one task at a time.
inline constexpr int kThreadMisc = 1;
