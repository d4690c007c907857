#pragma once

namespace quillomar {

struct SellManagerServices;

// Hands the sale engine's notices to the event bus: a refusal becomes one error event with its
// message key and invoice, a receipt to print becomes the print-sale event.
void postSaleNoticesOnBus(SellManagerServices &services);

} // namespace quillomar
