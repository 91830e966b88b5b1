#include "python/values.h"

#include <climits>
#include <cstring>
#include <map>

// os.fsencode takes str, bytes or a path object, and turns back the surrogates that stand for
// undecodable bytes, so a name that is not valid text still reaches its file.
std::string PathOf(const py::handle& path) {
    return py::bytes(py::module_::import("os").attr("fsencode")(path)).cast<std::string>();
}

py::object PathText(const std::string& path) {
    return py::module_::import("os").attr("fsdecode")(py::bytes(path));
}

namespace {

// Some of the library's failures carry the system's words without its number (a file that
// could not be made is told by the output file in words alone). The words name the number: a
// script then catches FileNotFoundError or IsADirectoryError as it would from open().
int SystemErrorOf(const prx::Error& error) {
    if (error.systemError != 0 || error.reason.empty()) {
        return error.systemError;
    }
    static const std::map<std::string, int> numbers = [] {
        std::map<std::string, int> made;
        for (int code = 200; code >= 1; --code) {  // the lowest number wins words two share
            made[std::strerror(code)] = code;
        }
        made.erase(std::strerror(0));
        made.erase(std::strerror(-1));  // "Unknown error -1": the words of numbers the system lacks
        return made;
    }();
    const auto found = numbers.find(error.reason);
    return found != numbers.end() && found->first.rfind("Unknown error", 0) != 0 ? found->second : 0;
}

}  // namespace

py::object ErrorObject(const prx::Error& error) {
    const py::object type = py::module_::import("prx").attr("Error");
    const int number = SystemErrorOf(error);
    const py::object code = number != 0 ? py::object(py::int_(number)) : py::object(py::none());
    return type(PathText(error.file), error.what, error.reason, code);
}

[[noreturn]] void Raise(const prx::Error& error) {
    const py::object raised = ErrorObject(error);
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(raised.ptr())), raised.ptr());
    throw py::error_already_set();
}

void Check(const prx::Status& status) {
    if (!status) {
        Raise(status.error());
    }
}

py::str TypeString(const prx::TypeBytes& type) {
    const std::string text = prx::TypeUnicodeText(type);
    const py::object made =
        py::reinterpret_steal<py::object>(PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), nullptr));
    if (!made) {
        throw py::error_already_set();
    }
    return py::reinterpret_borrow<py::str>(made);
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

namespace {

// A whole number as Python takes one for an index (int, or anything with __index__; not a float
// nor a str), within [low, high]; refused in the module's words, which name it as `what`.
long long WholeNumber(const py::handle& number, const char* what, long long low, long long high) {
    // True and False are ints to Python, but an ID or an index given as one is a mistake.
    if (!PyIndex_Check(number.ptr()) || PyBool_Check(number.ptr())) {
        throw py::type_error(std::string(what) + " is a whole number, such as 600 or 0x258, not " +
                             Py_TYPE(number.ptr())->tp_name + ": " + py::repr(number).cast<std::string>());
    }
    const py::object whole = py::reinterpret_steal<py::object>(PyNumber_Index(number.ptr()));
    if (!whole) {
        throw py::error_already_set();
    }
    int overflow = 0;
    const long long value = PyLong_AsLongLongAndOverflow(whole.ptr(), &overflow);
    if (value == -1 && PyErr_Occurred()) {
        throw py::error_already_set();
    }
    if (overflow != 0 || value < low || value > high) {
        throw py::value_error(std::string(what) + " is a 32-bit number: " + py::repr(whole).cast<std::string>());
    }
    return value;
}

}  // namespace

int32_t IDOf(const py::handle& id, const char* what) {
    return static_cast<int32_t>(static_cast<uint32_t>(WholeNumber(id, what, INT32_MIN, UINT32_MAX)));
}

int32_t IndexOf(const py::handle& index, const char* what) {
    return static_cast<int32_t>(WholeNumber(index, what, INT32_MIN, INT32_MAX));
}

std::string TextOf(const py::handle& text, const char* what) {
    if (!py::isinstance<py::str>(text)) {
        throw py::type_error(std::string(what) + " is a str, not " + Py_TYPE(text.ptr())->tp_name + ": " +
                             py::repr(text).cast<std::string>());
    }
    return text.cast<std::string>();
}

prx::Selection SelectionOf(const py::object& type, const py::object& id, const py::object& index,
                           const py::object& name, const std::string& prefix) {
    // What goes together is checked before any value is read; a name given empty is given.
    // A type with bytes after its end is refused by TypeOf, as a new record's is; an index below 1
    // is refused as the tool refuses it.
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
        selection.index = IndexOf(index, "index=");
        if (selection.index < 1) {
            throw py::value_error("index= counts from 1, as len() and iteration give the resources: " +
                                  std::to_string(selection.index));
        }
    }
    if (given.name) {
        selection.namePattern = TextOf(name, "name=");
    }
    selection.prefix = prefix;
    return selection;
}

prx::Data DataOf(const py::object& data, const py::object& path, const char* fileGiven) {
    if (data.is_none() == path.is_none()) {
        throw py::type_error("give the data as data=b\"...\" or path=\"file\", one of the two");
    }
    if (!path.is_none()) {
        return prx::Data::File(PathOf(path));
    }
    if (py::isinstance<py::str>(data)) {
        throw py::type_error(std::string("data is bytes, not str; a file is given as ") + fileGiven);
    }
    Py_buffer view;
    if (PyObject_GetBuffer(data.ptr(), &view, PyBUF_SIMPLE) != 0) {
        PyErr_Clear();
        throw py::type_error(std::string("data is bytes, bytearray or memoryview, not ") + Py_TYPE(data.ptr())->tp_name);
    }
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


std::string Signature::Doc(const std::string& doc) const {
    // "find(type=None, ...)" as inspect reads a built-in's signature: the object itself first.
    std::string line = text;
    if (method) {
        const size_t open = line.find('(') + 1;
        line.insert(open, line[open] == ')' ? "$self" : "$self, ");
    }
    return line + "\n--\n\n" + doc;
}

std::function<py::object(const py::args&, const py::kwargs&)> Misuse(const Signature& signature) {
    return [signature](const py::args& args, const py::kwargs& keywords) -> py::object {
        const size_t given = args.size() - (signature.method && args.size() > 0 ? 1 : 0);
        const auto inOrder = [&](const std::string& word) {
            for (size_t i = 0; i < signature.positional.size(); ++i) {
                if (word == signature.positional[i]) return static_cast<long>(i);
            }
            return -1L;
        };
        const auto byName = [&](const std::string& word) {
            for (const char* each : signature.keywords) {
                if (word == each) return true;
            }
            return false;
        };
        std::string why;
        if (given > signature.positional.size()) {
            why = "takes at most " + std::to_string(signature.positional.size()) + " arguments in order (" +
                  std::to_string(given) + " given)";
        }
        for (const auto& item : keywords) {
            if (!why.empty()) {
                break;
            }
            const std::string word = py::str(item.first).cast<std::string>();
            const long place = inOrder(word);
            if (place < 0 && !byName(word)) {
                why = "has no argument named '" + word + "'";
            } else if (place >= 0 && static_cast<size_t>(place) < given) {
                why = "was given '" + word + "' twice";
            }
        }
        for (size_t i = given; why.empty() && i < signature.required; ++i) {
            if (!keywords.contains(signature.positional[i])) {
                why = "needs '" + std::string(signature.positional[i]) + "'";
            }
        }
        if (why.empty()) {
            why = "cannot take these arguments";
        }
        const std::string text = signature.text;
        throw py::type_error(std::string(signature.name) + "() " + why + "; it is " + signature.name +
                             text.substr(text.find('(')));
    };
}
