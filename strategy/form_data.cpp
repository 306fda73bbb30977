// Reading the host's saved form data: the size is asked first, an empty file gives
// None without being opened, anything else is one JSON value read as text.
#include "form_data.hpp"
#include "frame/operations.hpp"
#include "frame/with_open.hpp"
#include "varnel.hpp"

namespace varnel {

namespace names {
const Name st_size{"st_size"}, load{"load"}, get{"get"};
}  // namespace names

namespace {

struct FilePathArgument {
    VARNEL_PARAMETER(file_path);
};
struct DataArgument {
    VARNEL_PARAMETER(data);
};

// os, json and open are looked up in the module's namespace on each call, so a name rebound there
// takes effect at the next call.
py::object read_form_data(PyObject* module, const FilePathArgument& arguments) {
    const py::handle file_path = arguments.file_path;
    py::object os = lookup(module, names::os);
    py::object size = os.attr(names::stat)(file_path).attr(names::st_size);
    // Only a size of exactly 0 gives None: a file holding one space has size 1, goes on to
    // json.load and raises its decode error. json and open are looked up after this test, so an
    // empty file needs neither.
    if (equals(size, py::int_(0))) return py::none();
    py::object json = lookup(module, names::json);
    py::object stream = lookup(module, names::open)(file_path, "r");
    return with_open(stream, [&](py::handle file) { return json.attr(names::load)(file); });
}

// The None that read_form_data returns for an empty file has no get, so a caller must test for it
// before passing it here.
py::object variant_code(PyObject*, const DataArgument& arguments) {
    return py::borrow(arguments.data)
        .attr(names::get)("option_menu_varnel");
}

constexpr OnePositionalFunction<FilePathArgument> read_data_from_file{
    "read_data_from_file", read_form_data,
    "Return the form data saved in the file at file_path, or None when the file is empty.\n"
    "\n"
    "``file_path`` is the path of the host's ``form_data.txt``, a ``str`` or path-like.\n"
    "The function asks ``os.stat(file_path).st_size``; for a size of 0 it returns\n"
    "``None`` without opening the file, otherwise it opens the file with\n"
    "``open(file_path, \"r\")``, decodes it with ``json.load`` and closes it, also when\n"
    "decoding fails. The result is the JSON value: a ``dict`` for the host's form.\n"
    "\n"
    "Raises ``FileNotFoundError`` from the size query, the open's own error,\n"
    "``json.JSONDecodeError`` (a file of only spaces is not empty) or\n"
    "``UnicodeDecodeError``."};

constexpr OnePositionalFunction<DataArgument> process_glory_four{
    "process_glory_four", variant_code,
    "Return the variant code stored in the decoded form data, or None.\n"
    "\n"
    "The code is ``data.get(\"option_menu_varnel\")``: the variant the user saved, ``\"V1\"``\n"
    "or ``\"V2\"``, and ``None`` when the form has no variant. ``data`` without ``get``\n"
    "raises ``AttributeError``."};

}  // namespace

namespace names {
// The lookup names take their text from the function descriptors, so the two cannot drift apart.
// The varnel:: qualifier is needed: unqualified, each name would mean the Name being defined.
const Name read_data_from_file{varnel::read_data_from_file.name},
    process_glory_four{varnel::process_glory_four.name};
}  // namespace names

// The descriptors are local to this file; the module's function table gets its entries through
// these two functions.
PyMethodDef read_data_from_file_entry() { return method<read_data_from_file>(); }
PyMethodDef process_glory_four_entry() { return method<process_glory_four>(); }

}  // namespace varnel
