#pragma once

#include <memory>

namespace quillomar::test {

// Distinct objects that stand for records the bus only carries and never opens (catalogue
// rows, payment lines, stored sales). Each call gives a new object; copies share it.
template <typename T>
std::shared_ptr<const T> standIn()
{
    auto storage = std::make_shared<int>(0);
    return std::shared_ptr<const T>(storage, reinterpret_cast<const T *>(storage.get()));
}

} // namespace quillomar::test

#include <QString>

#include <ostream>

// Readable QString values in test failure messages.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}
