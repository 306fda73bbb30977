// Reading the host's saved form data: the size is asked first, an empty file gives
// None without being opened, anything else is one JSON value read as text.
#include "boundary.hpp"
#include "functions.hpp"
#include "names.hpp"
#include "with_open.hpp"

namespace varnel {

const char read_data_from_file_doc[] =
    "read_data_from_file($module, file_path, /)\n--\n\n"
    "Return the form data saved in the file at file_path, or None when the file is empty.";

PyObject* read_data_from_file(PyObject* module, PyObject* file_path_object) {
    return guarded([&] {
        py::handle file_path(file_path_object);
        py::object os = lookup(module, names::os);
        py::object size = os.attr("stat")(file_path).attr("st_size");
        if (size.equal(py::int_(0))) return py::object(py::none());
        py::object json = lookup(module, names::json);
        py::object stream = lookup(module, names::open)(file_path, "r");
        return with_open(stream, [&](py::handle file) { return json.attr("load")(file); });
    });
}

const char process_glory_four_doc[] =
    "process_glory_four($module, data, /)\n--\n\n"
    "Return the variant code stored in the decoded form data, or None.";

PyObject* process_glory_four(PyObject* /*module*/, PyObject* data) {
    return guarded([&] {
        return py::reinterpret_borrow<py::object>(data).attr("get")("option_menu_varnel");
    });
}

}  // namespace varnel
