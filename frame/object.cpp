/*
 * Carries out Python operations through the C API and turns its null or negative results into C++
 * exceptions. Operators and look-ups pass a new reference to steal_or_throw, which either owns it
 * or throws; error_already_set then takes the pending exception out of the interpreter, and
 * restore sets it again. Call arguments reach detail::call as one array, positional values first.
 */
#include "frame/object.hpp"

#include "frame/names.hpp"

namespace varnel::py {

error_already_set::error_already_set() noexcept {
    if (!PyErr_Occurred())
        PyErr_SetString(PyExc_SystemError, "error return without exception set");
    // Hands over the reference and clears the interpreter's error, so cleanup during unwinding
    // starts with none set.
    exception_ = PyErr_GetRaisedException();
}

error_already_set::error_already_set(const error_already_set& other) noexcept
    : std::exception(other), exception_(Py_NewRef(other.exception_)) {}

error_already_set& error_already_set::operator=(const error_already_set& other) noexcept {
    Py_SETREF(exception_, Py_NewRef(other.exception_));
    return *this;
}

error_already_set::~error_already_set() { Py_DECREF(exception_); }

void error_already_set::restore() const noexcept {
    // PyErr_SetRaisedException steals a reference; the new one leaves this object's own for its
    // destructor.
    PyErr_SetRaisedException(Py_NewRef(exception_));
}

bool error_already_set::matches(PyObject* type) const noexcept {
    return PyErr_GivenExceptionMatches(exception_, type) != 0;
}

object error_already_set::trace() const {
    PyObject* traceback = PyException_GetTraceback(exception_);
    return traceback ? object::steal(traceback) : none();
}

object handle::attr(PyObject* name) const {
    return steal_or_throw(PyObject_GetAttr(pointer_, name));
}

object handle::attr(PyObject* name, object fallback) const {
    PyObject* value = PyObject_GetAttr(pointer_, name);
    if (value != nullptr) return object::steal(value);
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw_python_error();
    PyErr_Clear();
    return fallback;
}

void handle::set_attr(PyObject* name, handle value) const {
    if (PyObject_SetAttr(pointer_, name, value.ptr()) < 0) throw_python_error();
}

object handle::operator[](handle key) const {
    return steal_or_throw(PyObject_GetItem(pointer_, key.ptr()));
}

iterator handle::begin() const { return iterator(steal_or_throw(PyObject_GetIter(pointer_))); }

// The first item is fetched at construction, so an empty iterable already equals end() before a
// loop body runs.
iterator::iterator(object iterable_iterator) : iterator_(std::move(iterable_iterator)) {
    ++*this;
}

iterator& iterator::operator++() {
    item_ = object::steal(PyIter_Next(iterator_.ptr()));
    // PyIter_Next returns null both at the end and on failure; only a pending error tells them
    // apart.
    if (!item_ && PyErr_Occurred()) throw_python_error();
    return *this;
}

object str::format_method() const { return attr(names::format); }

slice::slice(Py_ssize_t start, Py_ssize_t stop, Py_ssize_t step)
    : object(steal_or_throw(PySlice_New(int_(start).ptr(), int_(stop).ptr(), int_(step).ptr()))) {}

void list::set(std::size_t index, handle value) const {
    // PyList_SetItem steals a reference even when it fails, so the borrowed value is given one to
    // lose.
    if (PyList_SetItem(pointer_, static_cast<Py_ssize_t>(index), Py_NewRef(value.ptr())) < 0)
        throw_python_error();
}

namespace detail {

object call(PyObject* callable, PyObject* const* values, std::size_t count,
            std::size_t positional, const char* const* names) {
    object keyword_names;
    if (positional < count) {
        keyword_names = steal_or_throw(PyTuple_New(static_cast<Py_ssize_t>(count - positional)));
        // For f(a, b, x=1), count is 3 and positional 2, so names[2] goes into slot 0 of a
        // one-item tuple.
        for (std::size_t k = positional; k < count; ++k) {
            PyObject* name = PyUnicode_InternFromString(names[k]);
            if (name == nullptr) throw_python_error();
            PyTuple_SET_ITEM(keyword_names.ptr(), k - positional, name);
        }
    }
    // Only the positional count is passed; the keyword values follow in the same array, matched by
    // order to keyword_names, which is null without keywords.
    return steal_or_throw(PyObject_Vectorcall(callable, values, positional, keyword_names.ptr()));
}

}  // namespace detail

object operator+(handle a, handle b) { return steal_or_throw(PyNumber_Add(a.ptr(), b.ptr())); }
object operator-(handle a, handle b) {
    return steal_or_throw(PyNumber_Subtract(a.ptr(), b.ptr()));
}
object operator*(handle a, handle b) {
    return steal_or_throw(PyNumber_Multiply(a.ptr(), b.ptr()));
}
object operator/(handle a, handle b) {
    return steal_or_throw(PyNumber_TrueDivide(a.ptr(), b.ptr()));
}
object operator&(handle a, handle b) { return steal_or_throw(PyNumber_And(a.ptr(), b.ptr())); }

}  // namespace varnel::py
