#include "frame/interpreter_turns.hpp"

#include <algorithm>

namespace varnel {

namespace {

// `lambda: None`, compiled in an empty namespace.
PyObject* interpreter_turn = nullptr;

// Steps between turns at most: a step that suddenly takes longer is met within this many.
constexpr std::uint32_t longest_batch = 1024;

}  // namespace

int prepare_interpreter_turns() noexcept {
    if (interpreter_turn != nullptr) return 0;
    const py::object code =
        py::object::steal(Py_CompileString("lambda: None", "<interpreter turn>", Py_eval_input));
    if (!code) return -1;
    const py::object globals = py::object::steal(PyDict_New());
    if (!globals || PyDict_SetItemString(globals.ptr(), "__builtins__", PyEval_GetBuiltins()) < 0)
        return -1;
    // Kept for the life of the process.
    interpreter_turn = PyEval_EvalCode(code.ptr(), globals.ptr(), globals.ptr());
    return interpreter_turn != nullptr ? 0 : -1;
}

void InterpreterTurns::turn() {
    steal_or_throw(PyObject_CallNoArgs(interpreter_turn));
    // The next batch: as many steps as the last ones took in a turn's interval.
    const Clock::time_point now = Clock::now();
    const double elapsed = std::chrono::duration<double>(now - last_).count();
    const double wanted = std::chrono::duration<double>(turn_interval).count();
    const double steps = elapsed > 0 ? batch_ * wanted / elapsed : longest_batch;
    batch_ = static_cast<std::uint32_t>(std::clamp(steps, 1.0, static_cast<double>(longest_batch)));
    countdown_ = batch_;
    last_ = now;
}

}  // namespace varnel
