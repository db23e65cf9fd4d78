// Ids of the resources built into the executable (app/resources.rc.in); the
// resource compiler reads this file too, so plain macros only.
#pragma once

#define VX_RES_APP_ICON 108
#define VX_RES_LICENCE_TXT 132
#define VX_RES_SKIN_ZIP 135
