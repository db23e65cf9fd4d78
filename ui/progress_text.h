// Values and texts of the progress page.
#pragma once

#include <string>

#include "install/install_worker.h"

// "正在安装，请不要关闭：N%", without the number from 100 on.
std::wstring DownloadProgressText(double percent);
std::wstring InstallProgressText(int percent);

// What the page says after a run that failed, naming the cause the user can act
// on; empty for a run that did not fail.
std::wstring FailureText(install::InstallResult result);
