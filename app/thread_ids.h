// Identifiers under which the two long-lived threads are registered.
#pragma once

inline constexpr int kThreadUi = 0;
inline constexpr int kThreadMisc = 1;
