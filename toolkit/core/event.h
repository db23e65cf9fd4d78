// Notifications that controls send to the window class.
#pragma once

#include <functional>

namespace ui {

class Control;

enum class EventType {
  kClick,     // a Button was activated
  kSelect,    // a CheckBox became selected
  kUnSelect,  // a CheckBox became unselected
  kReturn,    // Enter in a RichEdit with wantreturnmsg="true"
};

struct EventArgs {
  EventType type = EventType::kClick;
  Control* sender = nullptr;  // the control that raised the event
};

// Handlers return a bool for compatibility with handler signatures elsewhere;
// the value is ignored: every attached handler sees every event.
using EventCallback = std::function<bool(const EventArgs&)>;

}  // namespace ui
