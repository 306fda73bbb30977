// The installation that importing the module performs: the four snippets that add the
// strategy to the host's form, the anchor lines of the host's form they follow, and
// the run that inserts them, each after the previous one and under its file's lock,
// each failure reported.
#include <cstddef>
#include <span>
#include <string>

#include "file_lock.hpp"
#include "frame/names.hpp"
#include "os_names.hpp"
#include "routines.hpp"
#include "temporary_file.hpp"

namespace varnel {

namespace names {
const Name dunder_file{"__file__"}, sys{"sys"}, underscore_MEIPASS{"_MEIPASS"},
    abspath{"abspath"};
// The module's globals that the installation binds.
const Name code1{"code1"}, code2{"code2"}, code3{"code3"}, code4{"code4"},
    base_path{"base_path"}, file_path_html{"file_path_html"}, file_path_js{"file_path_js"};
}  // namespace names

namespace {

// One line of text: its indentation and the text after it.
struct Row {
    std::size_t spaces;
    const char* text;
};

std::string indented(const Row& row) { return std::string(row.spaces, ' ') + row.text; }

// A snippet begins with a newline, and each of its rows ends with one.
py::str snippet(std::span<const Row> rows) {
    std::string text = "\n";
    for (const Row& row : rows) text += indented(row) + "\n";
    return py::str(text);
}

// The strategy's entry in the host's strategy menu.
constexpr Row code1[] = {
    {44, R"(<option value="Varnel">Qor Varnel</option>)"},
};

// The call of the toggle function, beside the host's own toggle calls.
constexpr Row code2[] = {
    {0, "toggleVarnelOptions();"},
};

// The toggle function: shows the variant menu, and makes it required, only while the
// strategy is chosen. It ends inside its else branch, its change listener and itself;
// the host's three closing lines after the anchor close them.
constexpr Row code3[] = {
    {0, "function toggleVarnelOptions() {"},
    {4, "var strategyDropdown = document.getElementById('option_menu_strategy');"},
    {4, "var varnelOptions = document.getElementById('varnel_container');"},
    {4, "var varnelSelect = document.getElementById('option_menu_varnel'); "},  // trailing space
    {0, ""},
    {4, "strategyDropdown.addEventListener('change', function() {"},
    {8, "if (this.value === 'Varnel') {"},
    {12, "varnelOptions.classList.remove('hidden');"},
    {12, "varnelSelect.setAttribute('required', 'required');"},
    {8, "} else {"},
    {12, "varnelOptions.classList.add('hidden');"},
    {12, "varnelSelect.removeAttribute('required');"},
};

// The variant menu in its hidden container, left open: the host's line after the
// anchor closes it.
constexpr Row code4[] = {
    {36, R"(<div id="varnel_container" class="hidden">)"},
    {40, R"(<select id="option_menu_varnel" name="option_menu_varnel" >)"},
    {44, R"(<option value="" disabled selected>Select a Varnel option:</option>)"},
    {44, R"(<option value="V1">1-18 + Even + 1st two dozens</option>)"},
    {44, R"(<option value="V2">19-36 + Odd + 2nd two dozens</option>)"},
    {40, "</select> "},  // trailing space
};

struct Snippet {
    const Name& name;
    std::span<const Row> rows;
};

constexpr Snippet snippets[] = {
    {names::code1, code1},
    {names::code2, code2},
    {names::code3, code3},
    {names::code4, code4},
};

// Lines of the host's form, matched as substrings of a line.
constexpr Row strategy_entry{0, R"(<option value="Orvendel">Orvendel</option> )"};
constexpr Row toggle_call{0, "toggleBrennOptions();"};
constexpr Row input_line{
    40, R"(<input type="number" id="tessaryRun_center_input" name="tessaryRun_center" )"
        R"(placeholder="Your tessary pick" min="1" max="36">)"};
constexpr Row input_reset{0, R"(tessaryPickInput.value = "";)"};

struct Insertion {
    const Name& routine;
    const Name& file;     // the module global holding the file's path
    const Name& snippet;  // the module global holding the snippet
    Row anchor;
};

// In this order: the second insertion into a file works on the result of the first.
constexpr Insertion insertions[] = {
    {names::add_code_after_line, names::file_path_html, names::code1, strategy_entry},
    {names::add_code_after_line, names::file_path_js, names::code2, toggle_call},
    {names::add_code_after_two_lines, names::file_path_html, names::code4, input_line},
    {names::add_code_after_three_lines, names::file_path_js, names::code3, input_reset},
};

// The folder of the form files: the one a self-unpacking host has unpacked its files
// into, else the folder of this module's file.
py::object find_base_path(py::handle module) {
    py::object path = lookup(module, names::os).attr(names::path);
    py::object beside_module = path.attr(names::dirname)(
        path.attr(names::abspath)(lookup(module, names::dunder_file)));
    return lookup(module, names::sys).attr(names::underscore_MEIPASS, beside_module);
}

}  // namespace

void install(py::handle module) {
    for (const Snippet& code : snippets) module.set_attr(code.name, snippet(code.rows));

    py::object join = lookup(module, names::os).attr(names::path).attr(names::join);
    py::object base_path = find_base_path(module);
    module.set_attr(names::base_path, base_path);
    module.set_attr(names::file_path_html, join(base_path, "index.html"));
    module.set_attr(names::file_path_js, join(base_path, "scripts.js"));

    for (const Insertion& insertion : insertions) {
        py::object file_path = module.attr(insertion.file);
        py::object code = module.attr(insertion.snippet);
        // An installation in another process at the same moment waits here until this
        // one has made its insertion, so that its check sees the result.
        const FileLock lock(file_path);
        if (lock.held()) remove_abandoned_temporaries(module, file_path);
        // A form installed before keeps its single copy of each snippet. A file that
        // cannot be read is left to the routine, which reports why.
        if (file_holds(module, file_path, code)) {
            lookup(module, names::print)(
                py::str("Varnel code already present in {}; not added again.").format(file_path));
            continue;
        }
        module.attr(insertion.routine)(file_path, code, py::str(indented(insertion.anchor)));
    }
}

}  // namespace varnel
