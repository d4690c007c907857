#pragma once

// The sell feature as other features use it. Its repository implementation and the back-end's
// stock snapshot reply stay inside; the composition root wires the first.
//
// The sale as a record: the stored and uploaded sale with its lines.
#include "features/sell/data/model/sell_lines.h"
#include "features/sell/data/model/sells_request.h"
//
// The sales kept elsewhere: the back-end's suspended sales, and the stock the device's sales
// hold until the back-end has counted them (with its reconciliation against the back-end).
#include "features/sell/data/repository/suspended_sales_repository.h"
#include "features/sell/data/stock/stock_reservation_ledger.h"
#include "features/sell/data/stock/stock_snapshot_service.h"
//
// Saving and reading sales: the repository interface and the controller that saves a sale.
#include "features/sell/domain/base_sell_repository.h"
#include "features/sell/domain/sell_controller.h"
//
// The checkout's rules: what it reads from the boxes, the business's settings, the customer's
// account and credit, change and tendered cash, reward points.
#include "features/sell/domain/cash_change_policy.h"
#include "features/sell/domain/checkout_context.h"
#include "features/core/core.h"
#include "features/sell/domain/credit_sale_policy.h"
#include "features/sell/domain/customer_account.h"
#include "features/sell/domain/reward_points_policy.h"
#include "features/sell/domain/tendered_cash.h"
//
// The open invoice: its figures, discounts and adjustments, numbering, and a stored draft put
// back into the cart.
#include "features/sell/domain/discount_type.h"
#include "features/sell/domain/draft_invoice_restore.h"
#include "features/sell/domain/invoice_adjustments.h"
#include "features/sell/domain/invoice_manager.h"
#include "features/sell/domain/sale_cart.h"
//
// The recent transactions list's test of one stored sale or return.
#include "features/sell/domain/recent_transaction_filter.h"
