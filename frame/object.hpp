// References to Python objects, borrowed (handle) or owned (object), and the operations
// the modules make on them, each the one the interpreter makes for the same Python
// expression. A failed operation throws error_already_set, holding the interpreter's
// own exception, which the function boundary hands back unchanged.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstddef>
#include <exception>
#include <string_view>
#include <type_traits>
#include <utility>

namespace varnel::py {

class object;

// The exception the interpreter has set, taken out of it when thrown.
class error_already_set final : public std::exception {
public:
    // Takes the exception that is set; with none set (a call that failed without
    // saying why), a SystemError as the interpreter makes one.
    error_already_set() noexcept;
    error_already_set(const error_already_set& other) noexcept;
    error_already_set& operator=(const error_already_set& other) noexcept;
    ~error_already_set() override;

    // Sets the exception again, as the error of the running call.
    void restore() const noexcept;
    bool matches(PyObject* type) const noexcept;
    PyObject* value() const noexcept { return exception_; }
    PyObject* type() const noexcept { return reinterpret_cast<PyObject*>(Py_TYPE(exception_)); }
    // The exception's traceback, or None.
    object trace() const;
    const char* what() const noexcept override { return "a Python exception"; }

private:
    PyObject* exception_;
};

// Raises the Python error that is currently set as a C++ exception, so that one catch
// at the function boundary can hand it back to the interpreter unchanged.
[[noreturn]] inline void throw_python_error() { throw error_already_set(); }

class iterator;
struct iteration_end {};

// A borrowed reference: valid while someone else holds the object.
class handle {
public:
    handle() noexcept = default;
    handle(PyObject* pointer) noexcept : pointer_(pointer) {}

    PyObject* ptr() const noexcept { return pointer_; }
    explicit operator bool() const noexcept { return pointer_ != nullptr; }
    bool is_none() const noexcept { return pointer_ == Py_None; }

    // getattr(self, name), by an interned name (frame/names.hpp).
    object attr(PyObject* name) const;
    // getattr(self, name, fallback): only a missing attribute (AttributeError) gives the
    // fallback, which may be an empty object; any other error is thrown.
    object attr(PyObject* name, object fallback) const;
    // setattr(self, name, value).
    void set_attr(PyObject* name, handle value) const;
    // self(*positional, **keywords): see call below.
    template <class... Arguments>
    object operator()(Arguments&&... arguments) const;
    // self[key].
    object operator[](handle key) const;
    // for item in self: iter(self), then next() for each item.
    iterator begin() const;
    iteration_end end() const noexcept { return {}; }

protected:
    PyObject* pointer_ = nullptr;
};

// An owned (strong) reference.
class object : public handle {
public:
    object() noexcept = default;
    object(const object& other) noexcept : handle(other.pointer_) { Py_XINCREF(pointer_); }
    object(object&& other) noexcept : handle(std::exchange(other.pointer_, nullptr)) {}
    ~object() { Py_XDECREF(pointer_); }

    // Only a named object can be assigned: `x.attr(name) = value` does not compile (it
    // would assign a temporary); set_attr sets an attribute.
    object& operator=(object other) & noexcept {
        std::swap(pointer_, other.pointer_);
        return *this;
    }

    // Gives the reference up to the caller.
    handle release() noexcept { return std::exchange(pointer_, nullptr); }

    // Takes over a new reference: null stays null.
    static object steal(PyObject* pointer) noexcept {
        object taken;
        taken.pointer_ = pointer;
        return taken;
    }
};

// A new reference to a borrowed object.
inline object borrow(handle value) noexcept {
    Py_XINCREF(value.ptr());
    return object::steal(value.ptr());
}

// A new reference as an object, or the error of the call that failed, thrown.
inline object steal_or_throw(PyObject* result) {
    if (result == nullptr) throw_python_error();
    return object::steal(result);
}

inline object none() noexcept { return borrow(Py_None); }

class str : public object {
public:
    explicit str(std::string_view text)
        : object(steal_or_throw(
              PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())))) {}
    explicit str(const char* text) : object(steal_or_throw(PyUnicode_FromString(text))) {}

    // self.format(*arguments).
    template <class... Arguments>
    object format(Arguments&&... arguments) const {
        return format_method()(std::forward<Arguments>(arguments)...);
    }

private:
    // self.format, looked up by its interned name.
    object format_method() const;
};

class int_ : public object {
public:
    explicit int_(long long value) : object(steal_or_throw(PyLong_FromLongLong(value))) {}
};

class float_ : public object {
public:
    explicit float_(double value) : object(steal_or_throw(PyFloat_FromDouble(value))) {}
};

class bool_ : public object {
public:
    explicit bool_(bool value) : object(borrow(value ? Py_True : Py_False)) {}
};

class slice : public object {
public:
    slice(Py_ssize_t start, Py_ssize_t stop, Py_ssize_t step);
};

// The object a C++ value stands for as an argument of a call: a handle (or anything
// that converts to one) as it is, a text as str, a bool as bool, a whole number as int,
// any other number as float.
template <class Value>
object to_object(Value&& value) {
    using Plain = std::remove_cvref_t<Value>;
    if constexpr (std::is_convertible_v<const Plain&, handle>)
        return borrow(static_cast<handle>(value));
    else if constexpr (std::is_convertible_v<const Plain&, std::string_view>)
        return str(std::string_view(value));
    else if constexpr (std::is_same_v<Plain, bool>)
        return bool_(value);
    else if constexpr (std::is_integral_v<Plain>)
        return int_(static_cast<long long>(value));
    else if constexpr (std::is_floating_point_v<Plain>)
        return float_(static_cast<double>(value));
    else
        static_assert(sizeof(Plain) == 0, "no Python object stands for this C++ type");
}

class list : public object {
public:
    list() : object(steal_or_throw(PyList_New(0))) {}
    // The value itself when it is a list, else list(value).
    explicit list(object value)
        : object(PyList_Check(value.ptr()) ? std::move(value)
                                           : steal_or_throw(PySequence_List(value.ptr()))) {}

    std::size_t size() const noexcept { return static_cast<std::size_t>(PyList_GET_SIZE(pointer_)); }
    object operator[](std::size_t index) const { return borrow(PyList_GET_ITEM(pointer_, index)); }
    // self[index] = value, for an index within the list.
    void set(std::size_t index, handle value) const;

    template <class Value>
    void append(Value&& value) const {
        if (PyList_Append(pointer_, to_object(std::forward<Value>(value)).ptr()) < 0)
            throw_python_error();
    }
};

class dict : public object {
public:
    dict() : object(steal_or_throw(PyDict_New())) {}

    // self[key] = value.
    template <class Key, class Value>
    void set(Key&& key, Value&& value) const {
        const object k = to_object(std::forward<Key>(key));
        const object v = to_object(std::forward<Value>(value));
        if (PyDict_SetItem(pointer_, k.ptr(), v.ptr()) < 0) throw_python_error();
    }
};

class tuple : public object {
public:
    explicit tuple(object made) noexcept : object(std::move(made)) {}
};

template <class... Values>
tuple make_tuple(Values&&... values) {
    const object items[] = {to_object(std::forward<Values>(values))...};
    PyObject* made = PyTuple_New(sizeof...(Values));
    if (made == nullptr) throw_python_error();
    for (std::size_t i = 0; i < sizeof...(Values); ++i)
        PyTuple_SET_ITEM(made, i, Py_NewRef(items[i].ptr()));
    return tuple(object::steal(made));
}

// The items of an iteration, fetched one at a time as a for loop fetches them.
class iterator {
public:
    explicit iterator(object iterable_iterator);

    handle operator*() const noexcept { return item_; }
    iterator& operator++();
    bool operator==(iteration_end) const noexcept { return !item_; }

private:
    object iterator_, item_;
};

// A keyword argument of a call: arg("name") = value.
struct keyword_argument {
    const char* name;
    object value;
};

struct arg {
    const char* name;

    template <class Value>
    keyword_argument operator=(Value&& value) const {
        return {name, to_object(std::forward<Value>(value))};
    }
};

namespace detail {

template <class Argument>
inline constexpr bool is_keyword = std::is_same_v<std::remove_cvref_t<Argument>, keyword_argument>;

template <class Argument>
object argument_value(Argument&& argument) {
    if constexpr (is_keyword<Argument>)
        return std::forward<Argument>(argument).value;
    else
        return to_object(std::forward<Argument>(argument));
}

template <class Argument>
const char* argument_name(const Argument& argument) {
    if constexpr (is_keyword<Argument>)
        return argument.name;
    else
        return nullptr;
}

// callable(*values[:positional], **{names[i]: values[i] for the rest}).
object call(PyObject* callable, PyObject* const* values, std::size_t count,
            std::size_t positional, const char* const* names);

}  // namespace detail

// self(arguments...): the positional arguments first, then any arg("name") = value, as
// in a Python call. Every argument is converted before the call is made.
template <class... Arguments>
object handle::operator()(Arguments&&... arguments) const {
    constexpr std::size_t count = sizeof...(Arguments);
    constexpr std::size_t keywords = (0 + ... + detail::is_keyword<Arguments>);
    if constexpr (count == 0) {
        return steal_or_throw(PyObject_CallNoArgs(pointer_));
    } else {
        const char* const names[] = {detail::argument_name(arguments)...};
        const object values[] = {detail::argument_value(std::forward<Arguments>(arguments))...};
        PyObject* pointers[count];
        for (std::size_t i = 0; i < count; ++i) pointers[i] = values[i].ptr();
        return detail::call(pointer_, pointers, count, count - keywords, names);
    }
}

// The interpreter's arithmetic on two objects, as `a + b` and the others make it.
object operator+(handle a, handle b);
object operator-(handle a, handle b);
object operator*(handle a, handle b);
object operator/(handle a, handle b);
object operator&(handle a, handle b);

}  // namespace varnel::py
