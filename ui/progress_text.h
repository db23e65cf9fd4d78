// Values and texts of the progress page.
#pragma once

#include <string>

// "正在安装，请不要关闭：N%", without the number from 100 on.
std::wstring DownloadProgressText(double percent);
std::wstring InstallProgressText(int percent);
