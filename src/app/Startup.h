#pragma once
class QApplication;

// Application-wide set-up shared by the program and the window tests: the title,
// Chinese fonts for the Windows font names the windows use, Qt's own texts in Chinese.
namespace Startup {
void prepare(QApplication &app);
}
