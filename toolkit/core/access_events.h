// The accessibility events that controls raise. On Windows they are the system's
// own constants; the native fuzzing build, which has no Windows headers, gets
// the same values here.
#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include <cstdint>
constexpr uint32_t EVENT_OBJECT_SHOW = 0x8002;
constexpr uint32_t EVENT_OBJECT_HIDE = 0x8003;
constexpr uint32_t EVENT_OBJECT_FOCUS = 0x8005;
constexpr uint32_t EVENT_OBJECT_STATECHANGE = 0x800A;
constexpr uint32_t EVENT_OBJECT_NAMECHANGE = 0x800C;
constexpr uint32_t EVENT_OBJECT_VALUECHANGE = 0x800E;
#endif
