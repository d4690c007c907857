#pragma once

class QWidget;

namespace quillomar {

// The application's entry point: opens the stores, sets up the window and shows the root
// view inside the host's main window. Returns the root widget it installed.
QWidget *runApplication(QWidget *mainWindow);

} // namespace quillomar
