/*
 * Fills the host's window edge to edge with one empty, named widget.
 */
#include "app_main.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace quillomar {

QWidget *runApplication(QWidget *mainWindow)
{
    auto *root = new QWidget(mainWindow);
    root->setObjectName(QStringLiteral("app_root"));
    auto *layout = new QVBoxLayout(mainWindow);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(root);
    // Still owned by mainWindow, which deletes it on destruction.
    return root;
}

} // namespace quillomar
