#pragma once

namespace quillomar {

// An overload set of lambdas for std::visit. A visit whose set leaves an alternative out
// does not compile, so a new event kind cannot go unhandled by accident.
template <typename... Fs>
struct Overloaded : Fs... {
    using Fs::operator()...;
};
template <typename... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

} // namespace quillomar
