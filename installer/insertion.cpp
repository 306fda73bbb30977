// Line-anchored insertion: read a text file whole, put a snippet after the first line
// that contains the anchor text, and write the file back only when that line was found.
// Every ordinary error, and a file that is not a regular one, is reported on the console
// and the routine returns None.
#include <array>
#include <cstddef>
#include <optional>

#include "file_lock.hpp"
#include "form_file.hpp"
#include "frame/names.hpp"
#include "frame/operations.hpp"
#include "frame/with_open.hpp"
#include "os_names.hpp"
#include "routines.hpp"
#include "temporary_file.hpp"

namespace varnel {

namespace names {
const Name readlines{"readlines"}, read{"read"}, endswith{"endswith"}, writelines{"writelines"},
    chmod{"chmod"}, replace{"replace"}, st_nlink{"st_nlink"};
}  // namespace names

namespace {

// What a routine puts between the anchor line and the snippet: the one thing in which
// the three routines differ.
struct AnchorStep {
    // The anchor line's newline is taken off, so that the snippet continues its text.
    bool joins_anchor;
    // The lines after the anchor that are copied before the snippet; a snippet that
    // ends inside that many open blocks is closed by the originals, which follow it.
    // When fewer lines follow the anchor, none is copied.
    std::size_t repeated_lines;
};

constexpr AnchorStep after_line{true, 0};
constexpr AnchorStep after_two_lines{false, 1};
constexpr AnchorStep after_three_lines{false, 3};

// Permission bits of a file mode (type bits excluded).
constexpr int permission_bits = 07777;

// The file opened for reading as text, and what `read` makes of its stream.
template <class Read>
py::object read_text_file(py::handle module, py::handle file_path, Read&& read) {
    refuse_special_file(module, file_path);
    py::object file = open_form_file(module, file_path, "r");
    return with_open(file, read);
}

py::object read_lines(py::handle module, py::handle file_path) {
    return read_text_file(module, file_path,
                          [](py::handle stream) { return stream.attr(names::readlines)(); });
}

// The pieces in place of the file's lines; none when no line holds the anchor.
std::optional<py::list> rebuild(const AnchorStep& step, const py::list& lines,
                                py::handle code_to_add, py::handle target_line) {
    py::list new_lines;
    bool found = false;
    const std::size_t count = lines.size();
    for (std::size_t i = 0; i < count; ++i) {
        py::object line = lines[i];
        new_lines.append(line);
        if (found || !contains(line, target_line)) continue;
        if (step.joins_anchor && truth(line.attr(names::endswith)("\n")))
            new_lines.set(new_lines.size() - 1, line[py::slice(0, -1, 1)]);
        if (count - 1 - i >= step.repeated_lines)
            for (std::size_t k = 1; k <= step.repeated_lines; ++k) new_lines.append(lines[i + k]);
        new_lines.append(code_to_add);
        found = true;
    }
    if (!found) return std::nullopt;
    return new_lines;
}

void write_in_place(py::handle module, py::handle file_path, const py::list& pieces) {
    py::object file = open_form_file(module, file_path, "w");
    with_open(file, [&](py::handle stream) { return stream.attr(names::writelines)(pieces); });
}

// A file that the user may not write is refused as an in-place write refuses it, with
// the same error, before anything is written. Opening it for update changes nothing.
void refuse_unwritable(py::handle module, py::handle file_path) {
    py::object file = open_form_file(module, file_path, "r+");
    with_open(file, [](py::handle) { return py::none(); });
}

// The new content is written, in text mode as "w" writes it, to a temporary file beside
// the file, which then replaces it in one step: an interrupted write never leaves a
// truncated form behind. The file keeps its permission bits. False, with nothing left
// behind, when the folder refuses what the replace needs (PermissionError: no new file
// in it, or no renaming over this one, as in a shared folder whose files belong to
// others).
bool replace_through_temporary(py::handle module, py::handle os, py::handle target,
                               py::handle status, const py::list& pieces) {
    py::object temp_path = temporary_path(os, target);
    try {
        py::object temp_file = open_form_file(module, temp_path, "w");
        with_open(temp_file,
                  [&](py::handle stream) { return stream.attr(names::writelines)(pieces); });
        py::object mode = status.attr(names::st_mode);
        os.attr(names::chmod)(temp_path, mode & py::int_(permission_bits));
        os.attr(names::replace)(temp_path, target);
        return true;
    } catch (py::error_already_set& error) {
        // Also when the open itself failed: an interrupt may land after it made the file.
        remove_if_possible(os, temp_path);
        if (error.matches(PyExc_PermissionError)) return false;
        throw;
    } catch (...) {
        remove_if_possible(os, temp_path);
        throw;
    }
}

// The edit lands where an in-place write would land, and is refused where that would be.
// Only a file that is its own one name is replaced: the other names of a hard-linked file
// keep seeing the file that the write goes into.
void rewrite(py::handle module, py::handle file_path, const py::list& pieces) {
    py::object os = lookup(module, names::os);
    py::object target = written_file(os, os.attr(names::fspath)(file_path));
    py::object status = os.attr(names::stat)(target);
    if (compare(status.attr(names::st_nlink), py::int_(1), Py_LE)) {
        refuse_unwritable(module, file_path);
        if (replace_through_temporary(module, os, target, status, pieces)) return;
    }
    write_in_place(module, file_path, pieces);
}

void insert_after_anchor(const AnchorStep& step, py::handle module, py::handle file_path,
                         py::handle code_to_add, py::handle target_line) {
    py::list lines(read_lines(module, file_path));
    const std::optional<py::list> new_lines = rebuild(step, lines, code_to_add, target_line);
    if (!new_lines) {
        lookup(module, names::print)(
            py::str("Target line '{}' not found in file. Code not added.").format(target_line));
        return;
    }
    rewrite(module, file_path, *new_lines);
}

// The error's text as string formatting gives it; an error without text (MemoryError
// has none) is named by its type, so that the line says what failed.
py::object error_text(const py::error_already_set& error) {
    py::object text = py::str("{}").format(error.value());
    if (truth(text)) return text;
    return steal_or_throw(PyType_GetName(Py_TYPE(error.value())));
}

// The routines' common body: the arguments are bound before it runs (a wrong call
// raises), then every ordinary error of the insertion is reported instead of raised.
// Interruptions (KeyboardInterrupt, SystemExit) pass.
template <const AnchorStep& step>
py::object run_routine(PyObject* module, const InsertionArguments& arguments) {
    try {
        // Calls in several threads or processes at once take turns on the file, each
        // reading what the one before it wrote.
        const FileLock lock(arguments.file_path);
        insert_after_anchor(step, module, arguments.file_path, arguments.code_to_add,
                            arguments.target_line);
    } catch (...) {
        const py::error_already_set error = current_python_error();
        if (!error.matches(PyExc_Exception)) throw error;
        lookup(module, names::print)(py::str("An error occurred: {}").format(error_text(error)));
    }
    return py::none();
}

}  // namespace

bool file_holds(py::handle module, py::handle file_path, py::handle text) {
    try {
        py::object content = read_text_file(
            module, file_path, [](py::handle stream) { return stream.attr(names::read)(); });
        return contains(content, text);
    } catch (...) {
        const py::error_already_set error = current_python_error();
        if (!error.matches(PyExc_Exception)) throw error;
        return false;
    }
}

constexpr ModuleFunction<InsertionArguments> add_code_after_line{
    "add_code_after_line", run_routine<after_line>,
    "Join code_to_add onto the first line of the file that contains target_line.\n"
    "\n"
    "The anchor line loses its newline, so a snippet that begins with a newline starts on\n"
    "the next line. A file without such a line is left untouched, and the routine prints\n"
    "\"Target line '<target_line>' not found in file. Code not added.\"; any other error is\n"
    "reported as \"An error occurred: \" and the error's text. The routine returns None."};

constexpr ModuleFunction<InsertionArguments> add_code_after_two_lines{
    "add_code_after_two_lines", run_routine<after_two_lines>,
    "Insert a copy of the line after the first line that contains target_line, then\n"
    "code_to_add, before that line.\n"
    "\n"
    "A file without such a line is left untouched, and the routine prints \"Target line\n"
    "'<target_line>' not found in file. Code not added.\"; any other error is reported as\n"
    "\"An error occurred: \" and the error's text. The routine returns None."};

constexpr ModuleFunction<InsertionArguments> add_code_after_three_lines{
    "add_code_after_three_lines", run_routine<after_three_lines>,
    "Insert copies of the three lines after the first line that contains target_line,\n"
    "then code_to_add, before those lines; with fewer than three lines after the anchor\n"
    "none is copied.\n"
    "\n"
    "A file without such a line is left untouched, and the routine prints \"Target line\n"
    "'<target_line>' not found in file. Code not added.\"; any other error is reported as\n"
    "\"An error occurred: \" and the error's text. The routine returns None."};

namespace names {
const Name add_code_after_line{varnel::add_code_after_line.name},
    add_code_after_two_lines{varnel::add_code_after_two_lines.name},
    add_code_after_three_lines{varnel::add_code_after_three_lines.name};
}  // namespace names

}  // namespace varnel
