#pragma once

namespace quillomar {

// A binding fills the ServiceRegistry with what a part of the application needs: the root's
// initial binding for the whole run, a route's binding when that route is pushed.
class Bindings {
public:
    virtual ~Bindings() = default;
    virtual void dependencies() = 0;
};

} // namespace quillomar
