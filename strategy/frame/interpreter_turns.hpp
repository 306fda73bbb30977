// Turns for the interpreter in long native loops: what the interpreter's own loop does
// between instructions (other threads get the lock, pending signals are handled), for
// loops that may run long without running any Python code of their own.
#pragma once

#include "python.hpp"

namespace varnel {

// Hands the lock back and handles pending signals; the handler's exception,
// KeyboardInterrupt for Ctrl+C, is thrown.
inline void yield_to_interpreter() {
    Py_BEGIN_ALLOW_THREADS
    Py_END_ALLOW_THREADS
    if (PyErr_CheckSignals() < 0) throw_python_error();
}

// A loop's turns: take() once per step, and every `period`-th step yields.
class InterpreterTurns {
public:
    explicit InterpreterTurns(unsigned period = 1024) : period_(period) {}

    void take() {
        if (++steps_ % period_ == 0) yield_to_interpreter();
    }

private:
    unsigned period_;
    unsigned steps_ = 0;
};

}  // namespace varnel
