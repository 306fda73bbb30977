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
    PyObject* code = Py_CompileString("lambda: None", "<interpreter turn>", Py_eval_input);
    if (code == nullptr) return -1;
    PyObject* globals = PyDict_New();
    if (globals == nullptr ||
        PyDict_SetItemString(globals, "__builtins__", PyEval_GetBuiltins()) < 0) {
        Py_XDECREF(globals);
        Py_DECREF(code);
        return -1;
    }
    interpreter_turn = PyEval_EvalCode(code, globals, globals);
    Py_DECREF(globals);
    Py_DECREF(code);
    return interpreter_turn != nullptr ? 0 : -1;
}

void InterpreterTurns::turn() {
    PyObject* nothing = PyObject_CallNoArgs(interpreter_turn);
    if (nothing == nullptr) throw_python_error();
    Py_DECREF(nothing);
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
