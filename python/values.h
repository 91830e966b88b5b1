// Values between Python and the library's public face, for the module's files: paths, types,
// IDs, selections and data as scripts give them, and failures as prx.Error.
#ifndef PYTHON_VALUES_H
#define PYTHON_VALUES_H

#include <pybind11/pybind11.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "prx/archive.h"
#include "prx/archive_writing.h"

namespace py = pybind11;

// A path as the library takes it: the bytes the system names the file with; and back.
std::string PathOf(const py::handle& path);
py::object PathText(const std::string& path);

// The failure as a prx.Error (an OSError with the file's name), of the built-in subclass that
// matches the system's reason when it gave one; and raised.
py::object ErrorObject(const prx::Error& error);
[[noreturn]] void Raise(const prx::Error& error);
void Check(const prx::Status& status);
template <typename T>
T Take(prx::Result<T> result) {
    if (!result) {
        Raise(result.error());
    }
    return std::move(*result);
}

// A type's bytes as Python holds them: one character a byte, so that any type goes and comes
// back unchanged; "LVS" stays "LVS".
py::str TypeString(const prx::TypeBytes& type);
// A type as a script gives it: str (one character a byte) or bytes, of up to four bytes.
prx::TypeBytes TypeOf(const py::handle& type);
// An ID as the listings show it: -2 and 0xFFFFFFFE are the same 32 bits. `what` names it in the
// sentence that refuses what is not one ("an ID", "flags").
int32_t IDOf(const py::handle& id, const char* what = "an ID");
// A whole number that fits 32 bits, for an index; `what` names it as IDOf.
int32_t IndexOf(const py::handle& index, const char* what);
// A str, for a pattern or a prefix.
std::string TextOf(const py::handle& text, const char* what);
// The tools' rule: a type, then an ID among that type, then an extracted name; or an index.
prx::Selection SelectionOf(const py::object& type, const py::object& id, const py::object& index,
                           const py::object& name, const std::string& prefix);
// A record's data as a script gives it: bytes (or anything holding bytes), or a file's path;
// `fileGiven` tells how a file is given where a str was.
prx::Data DataOf(const py::object& data, const py::object& path, const char* fileGiven = "path=\"file\"");

// What a call of one of the module's functions takes, for its docstring's first lines and for
// the sentence that refuses a call it cannot take.
struct Signature {
    const char* name;                        // "Archive.find", as the sentence names it
    const char* text;                        // its signature as Python writes it, for help()
    std::vector<const char*> positional;     // in order; the first `required` must be given
    std::vector<const char*> keywords = {};  // by name only
    size_t required = 0;
    bool method = true;                      // the first argument is the object itself

    // The docstring: the signature where help() and inspect find it, then `doc`.
    std::string Doc(const std::string& doc) const;
};
// pybind11 answers a call that matches no overload with a dump of C++ signatures. The module's
// functions take any Python object for every argument, so only an argument too many, missing or
// misnamed reaches it: this overload, added after the function, takes those and says which.
std::function<py::object(const py::args&, const py::kwargs&)> Misuse(const Signature& signature);

// An archive as Python objects share it: the archive until it is closed. Records keep it, to read
// their headers when asked.
struct OpenedArchive {
    std::optional<prx::Archive> archive;

    // A copy, which keeps the archive open however another thread closes it meanwhile.
    prx::Archive Open() const;
};
using ArchiveHandle = std::shared_ptr<OpenedArchive>;

#endif
