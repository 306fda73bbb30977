#include "frame/operations.hpp"

#include <cstring>

namespace varnel {

bool truth(py::handle value) {
    const int answer = PyObject_IsTrue(value.ptr());
    if (answer < 0) throw_python_error();
    return answer == 1;
}

bool compare(py::handle left, py::handle right, int op) {
    return truth(steal_or_throw(PyObject_RichCompare(left.ptr(), right.ptr(), op)));
}

bool contains(py::handle container, py::handle item) {
    const int found = PySequence_Contains(container.ptr(), item.ptr());
    if (found < 0) throw_python_error();
    return found == 1;
}

std::pair<py::object, py::object> unpack_pair(py::handle value) {
    PyObject* iterator = PyObject_GetIter(value.ptr());
    if (iterator == nullptr) {
        // Only a value that is not iterable at all gets the unpacking message; a TypeError
        // raised by the value's own __iter__ is handed back as it is.
        if (PyErr_ExceptionMatches(PyExc_TypeError) && Py_TYPE(value.ptr())->tp_iter == nullptr &&
            !PySequence_Check(value.ptr())) {
            PyErr_Clear();
            PyErr_Format(PyExc_TypeError, "cannot unpack non-iterable %.200s object",
                         Py_TYPE(value.ptr())->tp_name);
        }
        throw_python_error();
    }
    py::object owned_iterator = py::object::steal(iterator);
    py::object values[2];
    for (int i = 0; i < 2; ++i) {
        PyObject* item = PyIter_Next(iterator);
        if (item == nullptr) {
            if (!PyErr_Occurred())
                PyErr_Format(PyExc_ValueError,
                             "not enough values to unpack (expected 2, got %d)", i);
            throw_python_error();
        }
        values[i] = py::object::steal(item);
    }
    PyObject* extra = PyIter_Next(iterator);
    if (extra != nullptr) {
        Py_DECREF(extra);
        PyErr_SetString(PyExc_ValueError, "too many values to unpack (expected 2)");
    }
    if (PyErr_Occurred()) throw_python_error();
    return {std::move(values[0]), std::move(values[1])};
}

namespace {

// The name `from_module import name` binds, with the interpreter's ImportError when
// the module has no such attribute.
PyObject* import_from(PyObject* from_module, const char* name) {
    PyObject* value = PyObject_GetAttrString(from_module, name);
    if (value != nullptr || !PyErr_ExceptionMatches(PyExc_AttributeError)) return value;
    PyErr_Clear();
    PyObject* module_name = PyObject_GetAttrString(from_module, "__name__");
    if (module_name == nullptr) PyErr_Clear();
    PyErr_Format(PyExc_ImportError, "cannot import name '%s' from '%S'", name,
                 module_name ? module_name : Py_None);
    Py_XDECREF(module_name);
    return nullptr;
}

int bind(PyObject* module, const char* name, PyObject* value) {
    // PyModule_AddObjectRef keeps its own reference; ours is released here in every case.
    const int status = PyModule_AddObjectRef(module, name, value);
    Py_DECREF(value);
    return status;
}

// The module `import name` made available: for a dotted name the submodule, as
// registered in sys.modules, not the top-level package that the import returns.
PyObject* imported_leaf(PyObject* imported, const char* name) {
    if (std::strchr(name, '.') == nullptr) return Py_NewRef(imported);
    PyObject* key = PyUnicode_FromString(name);
    if (key == nullptr) return nullptr;
    PyObject* leaf = PyImport_GetModule(key);
    if (leaf == nullptr && !PyErr_Occurred())
        PyErr_Format(PyExc_ModuleNotFoundError, "No module named '%U'", key);
    Py_DECREF(key);
    return leaf;
}

// The from-list of `from module import ...`, or nullptr with no error for a plain import.
PyObject* from_list(const Import& import) {
    if (import.from[0] == nullptr) return nullptr;
    PyObject* list = PyTuple_New(import.from[1] ? 2 : 1);
    if (list == nullptr) return nullptr;
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(list); ++i) {
        PyObject* name = PyUnicode_FromString(import.from[i]);
        if (name == nullptr) {
            Py_DECREF(list);
            return nullptr;
        }
        PyTuple_SET_ITEM(list, i, name);
    }
    return list;
}

}  // namespace

int import_and_bind(PyObject* module, const Import& import) noexcept {
    const bool has_from_list = import.from[0] != nullptr;
    PyObject* names = from_list(import);
    if (has_from_list && names == nullptr) return -1;
    PyObject* imported =
        PyImport_ImportModuleLevel(import.module, PyModule_GetDict(module), nullptr, names, 0);
    Py_XDECREF(names);
    if (imported == nullptr) return -1;

    int status = 0;
    if (!has_from_list) {
        // `import package.sub as name` binds the submodule itself.
        PyObject* leaf = imported_leaf(imported, import.module);
        status = leaf ? bind(module, import.bound_as, leaf) : -1;
    } else {
        for (const char* name : import.from) {
            if (name == nullptr) break;
            PyObject* value = import_from(imported, name);
            if (value == nullptr || bind(module, name, value) < 0) {
                status = -1;
                break;
            }
        }
    }
    Py_DECREF(imported);
    return status;
}

}  // namespace varnel
