#pragma once

#include "features/home/home_screen.h"

namespace quillomar {

// The seam between the sales screen and the features it shows: one function per panel (the
// catalogue, the invoice panel, the checkout panel, the demo banner), the header's screens and
// the scanner and keyboard hooks. A panel whose controller is not registered stays an empty frame.
SalesPanels salesPanels();
ControlAppBar::Screens salesHeaderScreens();
SalesScreenInputs salesScreenInputs();

// The "/home" screen over the registered header bar controller.
QWidget *makeHomeScreen(QWidget *parent = nullptr);

} // namespace quillomar
