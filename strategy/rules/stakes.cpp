/*
 * Raises the ValueErrors for a refused first stake and a refused table limit. Each function sets
 * the Python error, showing the objects by their repr, then throws it as a C++ exception, so
 * control never returns to the check that called it.
 */
#include "rules/stakes.hpp"

namespace varnel {

void refuse_first_stake(py::handle stake, py::handle base_unit) {
    PyErr_Format(PyExc_ValueError,
                 "the first stake, 4 x base_unit rounded to 2 decimals, must be greater than 0; "
                 "got %R for base_unit %R",
                 stake.ptr(), base_unit.ptr());
    throw_python_error();
}

void refuse_table_limit(const char* function, py::handle stake, py::handle base_unit,
                        py::handle max_color) {
    PyErr_Format(PyExc_ValueError,
                 "%s: max_color must be at least the first stake (%R for base_unit %R), not %R",
                 function, stake.ptr(), base_unit.ptr(), max_color.ptr());
    throw_python_error();
}

}  // namespace varnel
