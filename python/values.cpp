/*
 * Converts script arguments into the library's values and carries its failures back as Python
 * exceptions. Arguments of the wrong kind or range throw TypeError or ValueError here, before the
 * library acts on them; a failed Status or Result goes through Check or Take to Raise. SelectionOf
 * relies on TypeOf and IDOf, so a type or ID is judged alike wherever it is given. The functions
 * that handle Python objects need the interpreter's lock held.
 */
#include "python/values.h"

#include <climits>


// os.fsencode takes str, bytes or a path object, and turns back the surrogates that stand for
// undecodable bytes, so a name that is not valid text still reaches its file.
std::string PathOf(const py::handle& path) {
    return py::bytes(py::module_::import("os").attr("fsencode")(path)).cast<std::string>();
}

py::object PathText(const std::string& path) {
    return py::module_::import("os").attr("fsdecode")(py::bytes(path));
}

// The class is looked up in the prx module at each raise. Its arguments are file, what, reason and
// the system's error number, or None where that is 0. error_already_set picks up the error just
// set, so PyErr_SetObject must come before the throw.
[[noreturn]] void Raise(const prx::Error& error) {
    const py::object type = py::module_::import("prx").attr("Error");
    const py::object code = error.systemError != 0 ? py::object(py::int_(error.systemError)) : py::object(py::none());
    const py::object raised = type(PathText(error.file), error.what, error.reason, code);
    PyErr_SetObject(type.ptr(), raised.ptr());
    throw py::error_already_set();
}

void Check(const prx::Status& status) {
    if (!status) {
        Raise(status.error());
    }
}

py::str TypeString(const prx::TypeBytes& type) {
    const std::string text = prx::TypeText(type);
    // Latin-1 maps each byte 0 to 255 to the character of that number, so no byte can fail to
    // decode.
    return py::reinterpret_steal<py::str>(PyUnicode_DecodeLatin1(text.data(), static_cast<Py_ssize_t>(text.size()), nullptr));
}

prx::TypeBytes TypeOf(const py::handle& type) {
    std::string code;
    if (py::isinstance<py::bytes>(type)) {
        code = type.cast<std::string>();
    } else if (py::isinstance<py::str>(type)) {
        // A character above U+00FF has no Latin-1 byte; the null result then carries the
        // interpreter's own UnicodeEncodeError.
        const py::object encoded = py::reinterpret_steal<py::object>(PyUnicode_AsLatin1String(type.ptr()));
        if (!encoded) {
            throw py::error_already_set();
        }
        code = encoded.cast<std::string>();
    } else {
        throw py::type_error("a type is a str or bytes of up to four bytes, such as \"XPK\"");
    }
    const std::optional<prx::TypeBytes> made = prx::MakeType(code);
    if (!made) {
        throw py::value_error("a type has at most four bytes: " + py::repr(type).cast<std::string>());
    }
    // What follows a zero byte no reader sees: a resource could never be found by it, and one
    // written with it would be listed as another type.
    if (prx::TypeHasBytesAfterItsEnd(*made)) {
        throw py::value_error("a type ends at its first zero byte, so nothing may follow it: " +
                              py::repr(type).cast<std::string>());
    }
    return *made;
}

int32_t IDOf(const py::handle& id) {
    const long long value = id.cast<long long>();
    // Takes the signed and the unsigned range together, -2147483648 to 4294967295. 4294967294
    // becomes 0xFFFFFFFE and so -2; 4294967296 is refused rather than wrapped to 0.
    if (value < INT32_MIN || value > UINT32_MAX) {
        throw py::value_error("an ID is a 32-bit number: " + std::to_string(value));
    }
    return static_cast<int32_t>(static_cast<uint32_t>(value));
}

prx::Selection SelectionOf(const py::object& type, const py::object& id, const py::object& index,
                           const py::object& name, const std::string& prefix) {
    // What goes together is checked before any value is read; a name given empty is given.
    // A type with bytes after its end is refused by TypeOf, as a new record's is; an index below 1
    // finds nothing.
    const prx::SelectionParts given{!type.is_none(), !id.is_none(), !index.is_none(), !name.is_none()};
    if (const std::optional<prx::SelectionFault> fault = prx::FaultIn(given)) {
        throw py::value_error(*fault == prx::SelectionFault::IndexWithOthers
                                  ? "index= selects alone, without type=, id= or name="
                                  : "an ID is looked for among the resources of a type: give type= too");
    }
    prx::Selection selection;
    if (given.type) {
        selection.haveType = true;
        selection.type = TypeOf(type);
    }
    if (given.id) {
        selection.haveID = true;
        selection.id = IDOf(id);
    }
    if (given.index) {
        selection.haveIndex = true;
        selection.index = index.cast<int32_t>();
    }
    if (given.name) {
        selection.namePattern = name.cast<std::string>();
    }
    selection.prefix = prefix;
    return selection;
}

prx::Data DataOf(const py::object& data, const py::object& path) {
    // Equal means both are None or both are given.
    if (data.is_none() == path.is_none()) {
        throw py::type_error("give the data as data=b\"...\" or path=\"file\", one of the two");
    }
    if (!path.is_none()) {
        return prx::Data::File(PathOf(path));
    }
    // A str has no buffer and would fail below anyway; this message points to path=.
    if (py::isinstance<py::str>(data)) {
        throw py::type_error("data is bytes; a file is given as path=");
    }
    Py_buffer view;
    if (PyObject_GetBuffer(data.ptr(), &view, PyBUF_SIMPLE) != 0) {
        throw py::error_already_set();
    }
    // view.buf may be read only until PyBuffer_Release, so the Data is made first.
    prx::Data bytes = prx::Data::Bytes(view.buf, static_cast<size_t>(view.len));
    PyBuffer_Release(&view);
    return bytes;
}

prx::Archive OpenedArchive::Open() const {
    // An empty optional is what closed means; records sharing the handle see it at once.
    if (!archive) {
        throw py::value_error("the archive is closed");
    }
    return *archive;
}

