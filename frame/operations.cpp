#include "frame/operations.hpp"

#include <cstring>

#include "frame/names.hpp"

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
    if (const py::object extra = py::object::steal(PyIter_Next(iterator)))
        PyErr_SetString(PyExc_ValueError, "too many values to unpack (expected 2)");
    if (PyErr_Occurred()) throw_python_error();
    return {std::move(values[0]), std::move(values[1])};
}

py::object filesystem_bytes(py::handle path) {
    PyObject* converted = nullptr;
    if (!PyUnicode_FSConverter(path.ptr(), &converted)) throw_python_error();
    return py::object::steal(converted);
}

py::object filesystem_text(py::handle path) {
    PyObject* decoded = nullptr;
    if (!PyUnicode_FSDecoder(path.ptr(), &decoded)) throw_python_error();
    return py::object::steal(decoded);
}

py::object loaded_module(PyObject* name) {
    py::object module = py::object::steal(PyImport_GetModule(name));
    if (!module && PyErr_Occurred()) throw_python_error();
    return module;
}

namespace {

// The name `from_module import name` binds, with the interpreter's ImportError when
// the module has no such attribute; none with the error set.
py::object import_from(py::handle from_module, const char* name) {
    py::object value = py::object::steal(PyObject_GetAttrString(from_module.ptr(), name));
    if (value || !PyErr_ExceptionMatches(PyExc_AttributeError)) return value;
    PyErr_Clear();
    const py::object module_name =
        py::object::steal(PyObject_GetAttr(from_module.ptr(), names::dunder_name));
    if (!module_name) PyErr_Clear();
    PyErr_Format(PyExc_ImportError, "cannot import name '%s' from '%S'", name,
                 module_name ? module_name.ptr() : Py_None);
    return {};
}

int bind(PyObject* module, const char* name, py::handle value) {
    // PyModule_AddObjectRef keeps its own reference.
    return PyModule_AddObjectRef(module, name, value.ptr());
}

// The module `import name` made available: for a dotted name the submodule, as
// registered in sys.modules, not the top-level package that the import returns; none
// with the error set.
py::object imported_leaf(py::handle imported, const char* name) {
    if (std::strchr(name, '.') == nullptr) return py::borrow(imported);
    const py::object key = py::object::steal(PyUnicode_FromString(name));
    if (!key) return {};
    py::object leaf = py::object::steal(PyImport_GetModule(key.ptr()));
    if (!leaf && !PyErr_Occurred())
        PyErr_Format(PyExc_ModuleNotFoundError, "No module named '%U'", key.ptr());
    return leaf;
}

// The from-list of `from module import ...`; none, with no error, for a plain import,
// and none with the error set when it cannot be made.
py::object from_list(const Import& import) {
    if (import.from[0] == nullptr) return {};
    py::object list = py::object::steal(PyTuple_New(import.from[1] ? 2 : 1));
    if (!list) return {};
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(list.ptr()); ++i) {
        py::object name = py::object::steal(PyUnicode_FromString(import.from[i]));
        if (!name) return {};
        PyTuple_SET_ITEM(list.ptr(), i, name.release().ptr());
    }
    return list;
}

}  // namespace

int import_and_bind(PyObject* module, const Import& import) noexcept {
    const bool has_from_list = import.from[0] != nullptr;
    const py::object names = from_list(import);
    if (has_from_list && !names) return -1;
    const py::object imported = py::object::steal(
        PyImport_ImportModuleLevel(import.module, PyModule_GetDict(module), nullptr, names.ptr(), 0));
    if (!imported) return -1;

    if (!has_from_list) {
        // `import package.sub as name` binds the submodule itself.
        const py::object leaf = imported_leaf(imported, import.module);
        return leaf ? bind(module, import.bound_as, leaf) : -1;
    }
    for (const char* name : import.from) {
        if (name == nullptr) break;
        const py::object value = import_from(imported, name);
        if (!value || bind(module, name, value) < 0) return -1;
    }
    return 0;
}

}  // namespace varnel
