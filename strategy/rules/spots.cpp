#include "rules/spots.hpp"

namespace varnel {

bool Spots::list_contains(Spot spot, PyObject* result) {
    py::object& list = lists_[static_cast<int>(spot)];
    if (!list) {
        // The numbers of the spot in ascending order, the order in which `in` compares.
        py::list numbers;
        for (long number = 0; number < pockets; ++number)
            if (is_on(spot, number)) numbers.append(py::int_(number));
        list = std::move(numbers);
    }
    const int found = PySequence_Contains(list.ptr(), result);
    if (found < 0) throw_python_error();
    return found == 1;
}

}  // namespace varnel
