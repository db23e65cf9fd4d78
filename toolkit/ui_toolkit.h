// Everything the application needs of the window toolkit.
#pragma once

#include "toolkit/controls/box.h"
#include "toolkit/controls/button.h"
#include "toolkit/controls/control.h"
#include "toolkit/controls/label.h"
#include "toolkit/controls/progress.h"
#include "toolkit/controls/rich_edit.h"
#include "toolkit/core/event.h"
#include "toolkit/skin/global_manager.h"
#include "toolkit/window/window.h"
#include "toolkit/window/window_impl_base.h"
