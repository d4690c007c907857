#pragma once

namespace quillomar {

struct SellManagerOperations;
struct SellControllerNotices;

// Hands the sale engine's notices to the event bus: a refusal becomes one error event with its
// message key and invoice, a receipt to print becomes the print-sale event.
void postSaleNoticesOnBus(SellManagerOperations &services);
// Hands the sale controller's notices to the event bus: a refusal becomes one error event as
// above, a stored sale becomes the sale-created event (not yet synced).
void postSaleNoticesOnBus(SellControllerNotices &notices);

} // namespace quillomar
