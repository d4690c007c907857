#pragma once

#include <QtGlobal>

#include <type_traits>

namespace quillomar {

// The units at the address inside the holder's memory, as an array of their own that shares
// that memory through its reference count: the arenas hand out ordinary texts and byte arrays
// without copying them, and a block goes back whole once the last of them is gone.
template <typename Array, typename Char>
Array shareOf(const Array &holder, const Char *at, qsizetype units)
{
    // The holder's header, not its units: taking a reference changes nothing it holds.
    auto *header = const_cast<Array &>(holder).data_ptr().d_ptr();
    header->ref();
    return Array(typename Array::DataPointer(header, const_cast<std::remove_const_t<Char> *>(at), units));
}

} // namespace quillomar
