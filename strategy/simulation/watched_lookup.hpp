// Name lookups that are kept while nothing they were made in has changed.
//
// The estimates look names up in their hot loops: `Oddsmere` and its `spin_wheel` for
// every spin, `Varnel_Simulator` for every session. The module watches the dicts those
// lookups read (its own namespace, the host module's dict) with the interpreter's dict
// watchers, and every change to a watched dict moves a generation count on. While the
// count stands still, a new lookup would find exactly what the last one found, so the
// loops keep that, and any rebinding still applies from the next spin or session on.
#pragma once

#include <cstdint>

#include "frame/names.hpp"
#include "varnel.hpp"

namespace varnel {

// A global of the module's namespace (the module dict, then the built-ins).
class GlobalLookup {
public:
    explicit GlobalLookup(const Name& name) : name_(name) {}

    // The object bound to the name now, held until the next find.
    py::handle find(PyObject* module);

private:
    const Name& name_;
    py::object found_;
    std::uint64_t generation_ = 0;  // when found_ was looked up in a watched dict, else 0
};

// `Oddsmere.spin_wheel`, both names resolved as a new lookup would resolve them.
class SpinWheelLookup {
public:
    // The object `Oddsmere.spin_wheel` evaluates to now, held until the next find.
    py::handle find(PyObject* module);

private:
    py::object oddsmere_, spin_wheel_;
    std::uint64_t generation_ = 0;  // when both were looked up in watched dicts, else 0
};

}  // namespace varnel
