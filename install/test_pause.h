// Test builds only (VX_TEST_HOOKS): a pause of as many milliseconds as an
// environment variable says, so that a test can end the process at a chosen
// step of the unpack or the switch. Does nothing in the shipped build.
#pragma once

namespace install {

// The variables read: VX_TEST_STAGE_PAUSE_MS (after each staged entry) and
// VX_TEST_SWITCH_PAUSE_MS (before each rename of the switch and before its
// journal is deleted).
enum class TestPause { kStage, kSwitch };

void PauseForTests(TestPause where);

}  // namespace install
