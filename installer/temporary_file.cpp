// The temporary file of a rewrite, named after the process and the rewrite's number in
// it, so that no two rewrites (in threads of one process either) write the same one. A
// run that is killed while it writes one (kill -9, a power cut) cannot remove it; the
// next run that holds the form file's lock does, once the process named in the file's
// name has ended.
#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#else
#include <signal.h>
#include <sys/types.h>

#include <cerrno>
#endif

#include <atomic>
#include <charconv>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "frame/names.hpp"
#include "frame/operations.hpp"
#include "os_names.hpp"
#include "temporary_file.hpp"

namespace varnel {

namespace names {
const Name islink{"islink"}, realpath{"realpath"}, basename{"basename"}, getpid{"getpid"},
    fsencode{"fsencode"}, curdir{"curdir"}, listdir{"listdir"}, remove{"remove"};
}  // namespace names

namespace {

// A temporary file's name is the file's name, then these around the process id and the
// rewrite's number: "<file>.varnel-<pid>-<rewrite>.tmp". Runs before the rewrites were
// numbered left "<file>.varnel-<pid>.tmp", which the clean-up still knows.
constexpr std::string_view before_process_id = ".varnel-";
constexpr std::string_view before_rewrite = "-";
constexpr std::string_view at_end = ".tmp";

using ProcessId = long long;

// The rewrites of this process so far.
std::atomic<unsigned long long> rewrites{0};

#ifdef _WIN32

constexpr ProcessId largest_process_id = std::numeric_limits<DWORD>::max();

// A process that this user may not look at has not ended.
bool process_ended(ProcessId id) {
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(id));
    if (process == nullptr) return GetLastError() == ERROR_INVALID_PARAMETER;
    const bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
}

#else

constexpr ProcessId largest_process_id = std::numeric_limits<pid_t>::max();

// A process of another user (EPERM) has not ended; an ended one that its parent has not
// yet reaped has not either, and is removed by a later run.
bool process_ended(ProcessId id) {
    return ::kill(static_cast<pid_t>(id), 0) != 0 && errno == ESRCH;
}

#endif

std::string_view bytes_of(py::handle bytes) {
    char* data = nullptr;
    Py_ssize_t size = 0;
    if (PyBytes_AsStringAndSize(bytes.ptr(), &data, &size) < 0) throw_python_error();
    return {data, static_cast<std::size_t>(size)};
}

// The number that `text` is, written as a run writes it: digits only, no sign, no
// leading zero, and at most `largest`.
template <class Number>
std::optional<Number> written_number(std::string_view text, Number largest) {
    if (text.empty() || text.front() < '1' || text.front() > '9') return std::nullopt;
    Number number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc{} || end != text.data() + text.size() || number > largest)
        return std::nullopt;
    return number;
}

// The process id in `name` when it is the name of a temporary file of the file called
// `file_name`, in either form.
std::optional<ProcessId> maker_of(std::string_view name, std::string_view file_name) {
    if (!name.starts_with(file_name)) return std::nullopt;
    name.remove_prefix(file_name.size());
    if (!name.starts_with(before_process_id) || !name.ends_with(at_end)) return std::nullopt;
    name.remove_prefix(before_process_id.size());
    name.remove_suffix(at_end.size());
    const std::size_t separator = name.find(before_rewrite);
    if (separator != std::string_view::npos) {
        const std::string_view rewrite = name.substr(separator + before_rewrite.size());
        if (!written_number(rewrite, std::numeric_limits<unsigned long long>::max()))
            return std::nullopt;
        name = name.substr(0, separator);
    }
    return written_number(name, largest_process_id);
}

}  // namespace

py::object written_file(py::handle os, py::handle path) {
    py::object os_path = os.attr(names::path);
    if (truth(os_path.attr(names::islink)(path))) return os_path.attr(names::realpath)(path);
    return py::borrow(path);
}

py::object temporary_path(py::handle os, py::handle target) {
    const unsigned long long rewrite = ++rewrites;
    py::object suffix = py::str(std::string(before_process_id) + "{}" +
                                std::string(before_rewrite) + "{}" + std::string(at_end))
                            .format(os.attr(names::getpid)(),
                                    steal_or_throw(PyLong_FromUnsignedLongLong(rewrite)));
    if (PyBytes_Check(target.ptr())) suffix = os.attr(names::fsencode)(suffix);
    return target + suffix;
}

void remove_if_possible(py::handle os, py::handle path) {
    try {
        os.attr(names::remove)(path);
    } catch (py::error_already_set& error) {
        if (!error.matches(PyExc_OSError)) throw;
    }
}

void remove_abandoned_temporaries(py::handle module, py::handle file_path) {
    try {
        py::object os = lookup(module, names::os);
        py::object os_path = os.attr(names::path);
        // In bytes, which hold every name a folder can list.
        py::object target =
            os.attr(names::fsencode)(written_file(os, os.attr(names::fspath)(file_path)));
        py::object folder = os_path.attr(names::dirname)(target);
        if (!truth(folder)) folder = os.attr(names::fsencode)(os.attr(names::curdir));
        py::object file_name = os_path.attr(names::basename)(target);
        const ProcessId own = PyLong_AsLongLong(os.attr(names::getpid)().ptr());
        if (own == -1 && PyErr_Occurred()) throw_python_error();
        const py::list listed(os.attr(names::listdir)(folder));
        const std::size_t count = listed.size();
        for (std::size_t i = 0; i < count; ++i) {
            py::object name = listed[i];
            const std::optional<ProcessId> maker = maker_of(bytes_of(name), bytes_of(file_name));
            // No rewrite of this process is under way: each holds the lock that this run
            // holds. A file of its own id is one that an ended process of the same id
            // left.
            if (maker && (*maker == own || process_ended(*maker)))
                remove_if_possible(os, os_path.attr(names::join)(folder, name));
        }
    } catch (...) {
        const py::error_already_set error = current_python_error();
        if (!error.matches(PyExc_Exception)) throw error;
    }
}

}  // namespace varnel
