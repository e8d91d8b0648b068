#pragma once
// Launchers: every window of the program is opened through one of these. Each creates
// its window with no owner, sets the window's global reference and its mode ("Tag"),
// runs it modally and deletes it afterwards, also when an exception passes.
// Windows add their launcher here as they are written.

namespace FrmClass {
// Letter statistics chart.
void ShowRefChart();
} // namespace FrmClass
