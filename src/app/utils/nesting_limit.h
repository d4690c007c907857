#pragma once

namespace quillomar {

// How deeply values may nest inside one another (lists, maps, JSON objects and records) in
// anything this program reads from the back-end or stores in the box database. Deep enough for
// every real record; shallow enough that reading, copying, printing or storing a value never
// runs out of stack, whatever a reply or a damaged file holds. The box writer and reader share
// it, so nothing is stored that could not be read back.
inline constexpr int kMaxValueNesting = 64;

} // namespace quillomar
