// Values between Python and the library's public face, for the module's files: paths, types,
// IDs, selections and data as scripts give them, and failures as prx.Error.
#ifndef PYTHON_VALUES_H
#define PYTHON_VALUES_H

#include <pybind11/pybind11.h>

#include <memory>
#include <optional>
#include <string>

#include "prx/archive.h"
#include "prx/archive_writing.h"

namespace py = pybind11;

// A path as the library takes it: the bytes the system names the file with; and back.
std::string PathOf(const py::handle& path);
py::object PathText(const std::string& path);

// Raises the failure as prx.Error (an OSError with the file's name).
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
// An ID as the listings show it: -2 and 0xFFFFFFFE are the same 32 bits.
int32_t IDOf(const py::handle& id);
// The tools' rule: a type, then an ID among that type, then an extracted name; or an index.
prx::Selection SelectionOf(const py::object& type, const py::object& id, const py::object& index,
                           const py::object& name, const std::string& prefix);
// A record's data as a script gives it: bytes (or anything holding bytes), or a file's path.
prx::Data DataOf(const py::object& data, const py::object& path);

// An archive as Python objects share it: the archive until it is closed. Records keep it, to read
// their headers when asked.
struct OpenedArchive {
    std::optional<prx::Archive> archive;

    // A copy, which keeps the archive open however another thread closes it meanwhile.
    prx::Archive Open() const;
};
using ArchiveHandle = std::shared_ptr<OpenedArchive>;

#endif
