// Test builds only (VX_TEST_HOOKS): a pause of as many milliseconds as an
// environment variable says, so that a test can end the process, or act as
// another program would, at a chosen step of the unpack or the switch. Does
// nothing in the shipped build.
#pragma once

namespace install {

// The variables read (at each pause, so a test may change them between runs):
// VX_TEST_STAGE_PAUSE_MS (after each staged entry), VX_TEST_SWITCH_PAUSE_MS
// (before each rename of the switch and before its journal is deleted) and
// VX_TEST_STAGING_PAUSE_MS (once the staging folder is made, before anything
// is staged).
enum class TestPause { kStage, kSwitch, kStagingMade };

void PauseForTests(TestPause where);

}  // namespace install
