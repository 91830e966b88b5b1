// import prx: the library's public face (prx/archive.h, prx/archive_writing.h) for Python. A
// thin front end: it turns Python values into the library's and failures into prx.Error, and
// lets other threads run while it reads, copies or writes.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "prx/archive.h"
#include "prx/archive_writing.h"

namespace py = pybind11;

namespace {

// ---- Values between Python and the library ----

// A path as the library takes it: the bytes the system names the file with.
std::string PathOf(const py::handle& path) {
    return py::bytes(py::module_::import("os").attr("fsencode")(path)).cast<std::string>();
}

py::object PathText(const std::string& path) {
    return py::module_::import("os").attr("fsdecode")(py::bytes(path));
}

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

template <typename T>
T Take(prx::Result<T> result) {
    if (!result) {
        Raise(result.error());
    }
    return std::move(*result);
}

// A type's bytes as Python holds them: one character a byte, so that any type goes and comes
// back unchanged; "LVS" stays "LVS".
py::str TypeString(const prx::TypeBytes& type) {
    const std::string text = prx::TypeText(type);
    return py::reinterpret_steal<py::str>(PyUnicode_DecodeLatin1(text.data(), static_cast<Py_ssize_t>(text.size()), nullptr));
}

// A type as a script gives it: str (one character a byte) or bytes, of up to four bytes.
prx::TypeBytes TypeOf(const py::handle& type) {
    std::string code;
    if (py::isinstance<py::bytes>(type)) {
        code = type.cast<std::string>();
    } else if (py::isinstance<py::str>(type)) {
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
    return *made;
}

int32_t IDOf(const py::handle& id) {
    // IDs are taken as the listings show them: -2 and 0xFFFFFFFE are the same 32 bits.
    const long long value = id.cast<long long>();
    if (value < INT32_MIN || value > UINT32_MAX) {
        throw py::value_error("an ID is a 32-bit number: " + std::to_string(value));
    }
    return static_cast<int32_t>(static_cast<uint32_t>(value));
}

// The tools' rule: a type, then an ID among that type, then an extracted name; or an index.
prx::Selection SelectionOf(const py::object& type, const py::object& id, const py::object& index,
                           const py::object& name, const std::string& prefix) {
    prx::Selection selection;
    if (!type.is_none()) {
        selection.haveType = true;
        selection.type = prx::TypeText(TypeOf(type));
    }
    if (!id.is_none()) {
        if (type.is_none()) {
            throw py::value_error("an ID is looked for among the resources of a type: give type= too");
        }
        selection.haveID = true;
        selection.id = IDOf(id);
    }
    if (!index.is_none()) {
        selection.haveIndex = true;
        selection.index = index.cast<int32_t>();
    }
    if (!name.is_none()) {
        selection.namePattern = name.cast<std::string>();
    }
    selection.prefix = prefix;
    return selection;
}

// A record's data as a script gives it: bytes (or anything holding bytes), or a file's path.
prx::Data DataOf(const py::object& data, const py::object& path) {
    if (data.is_none() == path.is_none()) {
        throw py::type_error("give the data as data=b\"...\" or path=\"file\", one of the two");
    }
    if (!path.is_none()) {
        return prx::Data::File(PathOf(path));
    }
    if (py::isinstance<py::str>(data)) {
        throw py::type_error("data is bytes; a file is given as path=");
    }
    Py_buffer view;
    if (PyObject_GetBuffer(data.ptr(), &view, PyBUF_SIMPLE) != 0) {
        throw py::error_already_set();
    }
    prx::Data bytes = prx::Data::Bytes(view.buf, static_cast<size_t>(view.len));
    PyBuffer_Release(&view);
    return bytes;
}

// ---- Archives ----

// An archive as Python objects share it: the archive until it is closed. Records keep it, to read
// their headers when asked.
struct OpenedArchive {
    std::optional<prx::Archive> archive;

    // A copy, which keeps the archive open however another thread closes it meanwhile.
    prx::Archive Open() const {
        if (!archive) {
            throw py::value_error("the archive is closed");
        }
        return *archive;
    }
};
using ArchiveHandle = std::shared_ptr<OpenedArchive>;

// A record as a script sees it: what the table lists, known at once, and what its header gives,
// read the first time it is asked for. A walk through an archive's records thus reads nothing
// but what the script looks at, and header after header in order reads ahead by itself.
class PyRecord {
public:
    PyRecord(ArchiveHandle archive, const prx::Entry& entry) : archive_(std::move(archive)), entry_(entry) {}

    const prx::Entry& entry() const { return entry_; }
    const ArchiveHandle& archive() const { return archive_; }
    const prx::Record& header() const {
        if (!record_) {
            record_ = Take(archive_->Open().At(entry_.index));
        }
        return *record_;
    }

private:
    ArchiveHandle archive_;
    prx::Entry entry_;
    mutable std::optional<prx::Record> record_;
};

struct PyArchive {
    ArchiveHandle handle = std::make_shared<OpenedArchive>();

    prx::Archive Open() const { return handle->Open(); }
    PyRecord RecordAt(int32_t index) const { return PyRecord(handle, Open().EntryAt(index)); }
};

// The records in order, from the table: the iterator keeps the archive open while it lasts.
struct PyRecords {
    ArchiveHandle handle;
    prx::Archive archive;
    int32_t next = 1;

    PyRecord Next() {
        if (next > archive.size()) {
            throw py::stop_iteration();
        }
        return PyRecord(handle, archive.EntryAt(next++));
    }
};

// The index of a record of this archive.
int32_t RecordGiven(const PyArchive& archive, const py::object& record) {
    if (record.is_none() || !py::isinstance<PyRecord>(record)) {
        throw py::type_error("give a prx.Record, such as a[0] or what find() gives (None: it found nothing)");
    }
    const PyRecord& given = record.cast<const PyRecord&>();
    if (given.archive() != archive.handle) {
        throw py::value_error("the record is one of another archive");
    }
    return given.entry().index;
}

py::bytes Read(const PyArchive& self, const py::object& given) {
    const int32_t index = RecordGiven(self, given);
    const prx::Archive archive = self.Open();
    const prx::Record current = Take(archive.At(index));
    PyObject* bytes = PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(current.length));
    if (bytes == nullptr) {
        throw py::error_already_set();
    }
    py::bytes data = py::reinterpret_steal<py::bytes>(bytes);
    prx::Status read;
    {
        py::gil_scoped_release unlocked;
        read = archive.ReadInto(current.index, PyBytes_AS_STRING(bytes), current.length);
    }
    Check(read);
    return data;
}

void Extract(const PyArchive& self, const py::object& given, const py::object& path) {
    const int32_t index = RecordGiven(self, given);
    const std::string target = PathOf(path);
    const prx::Archive archive = self.Open();
    prx::Status extracted;
    {
        py::gil_scoped_release unlocked;
        extracted = archive.Extract(index, target);
    }
    Check(extracted);
}

std::vector<prx::Finding> Verify(const PyArchive& self, bool strict) {
    const prx::Archive archive = self.Open();
    prx::Verification verification;
    {
        py::gil_scoped_release unlocked;
        verification = archive.Verify();
    }
    if (strict) {
        verification.problems.insert(verification.problems.end(), verification.notes.begin(), verification.notes.end());
    }
    return verification.problems;
}

py::object Find(const PyArchive& self, const py::object& type, const py::object& id, const py::object& index,
                const py::object& name, const std::string& prefix) {
    const std::optional<int32_t> found = self.Open().Find(SelectionOf(type, id, index, name, prefix));
    return found ? py::cast(self.RecordAt(*found)) : py::object(py::none());
}

std::vector<PyRecord> Select(const PyArchive& self, const py::object& type, const py::object& id,
                             const py::object& index, const py::object& name, const std::string& prefix) {
    std::vector<PyRecord> records;
    for (const int32_t chosen : self.Open().Select(SelectionOf(type, id, index, name, prefix))) {
        records.push_back(self.RecordAt(chosen));
    }
    return records;
}

PyRecord Item(const PyArchive& self, int64_t position) {
    const int32_t size = self.Open().size();
    if (position < 0) {
        position += size;
    }
    if (position < 0 || position >= size) {
        throw py::index_error("archive index out of range");
    }
    return self.RecordAt(static_cast<int32_t>(position + 1));
}

py::bytes Bytes(const void* bytes, size_t length) { return py::bytes(static_cast<const char*>(bytes), length); }

py::tuple RecordFields(const PyRecord& record) {
    const prx::Record& r = record.header();
    return py::make_tuple(r.index, Bytes(r.type.data(), 4), r.id, Bytes(r.recordType.data(), 4), r.recordID, r.flags,
                          Bytes(r.reserved.data(), r.reserved.size()), r.offset, r.length, r.agrees);
}

// ---- Writing ----

struct PyEdit {
    std::optional<prx::Edit> edit;

    prx::Edit& Open() {
        if (!edit) {
            throw py::value_error("the edit is over: it was written or given up");
        }
        return *edit;
    }

    void Commit() {
        // Taken out first: the edit is over whatever happens, and no other thread can reach it
        // while it is written.
        prx::Edit writing = std::move(Open());
        edit.reset();
        prx::Status written;
        {
            py::gil_scoped_release unlocked;
            written = writing.Commit();
        }
        Check(written);
    }
};

prx::NewRecord NewRecordOf(const py::handle& item) {
    const py::tuple fields = py::reinterpret_borrow<py::object>(item).cast<py::tuple>();
    if (fields.size() < 3 || fields.size() > 4) {
        throw py::type_error("a record is (type, id, data) or (type, id, data, flags)");
    }
    prx::NewRecord record;
    record.type = TypeOf(fields[0]);
    record.id = IDOf(fields[1]);
    const py::object data = fields[2];
    const bool isPath = py::isinstance(data, py::module_::import("os").attr("PathLike"));
    record.data = isPath ? DataOf(py::none(), data) : DataOf(data, py::none());
    record.flags = fields.size() == 4 ? IDOf(fields[3]) : 0;
    return record;
}

void Write(const py::object& path, const py::iterable& items) {
    std::vector<prx::NewRecord> records;
    for (const py::handle item : items) {
        records.push_back(NewRecordOf(item));
    }
    const std::string target = PathOf(path);
    prx::Status written;
    {
        py::gil_scoped_release unlocked;
        written = prx::WriteArchive(target, records);
    }
    Check(written);
}

template <typename Work>
void Unlocked(Work work) {
    prx::Status done;
    {
        py::gil_scoped_release unlocked;
        done = work();
    }
    Check(done);
}

}  // namespace

PYBIND11_MODULE(_prx, m) {
    m.doc() = "The compiled part of prx; use the prx package.";

    py::class_<PyRecord>(m, "Record", R"(One resource of an archive, as its table lists it and its own header gives it.

index:       1 for the first resource, as `prx list --json` counts (a[0].index is 1)
type:        the type as listed, one character a byte up to its first zero byte ("LVS")
type_bytes:  the type's four bytes as stored
id:          the ID as listed (`prx list` shows it in hex): the record's ID plus its flags
offset:      where the table says its data lies, as `prx list` shows it
length:      bytes of data, as listed
The record's own header gives the rest, read when first asked for (prx.Error if it cannot be
read; ValueError once the archive is closed):
record_type: its type, as type_bytes
record_id:   its ID
flags:       its flags
reserved:    its 12 reserved bytes
agrees:      it gives the type, ID and size its table entry lists)")
        .def_property_readonly("index", [](const PyRecord& r) { return r.entry().index; })
        .def_property_readonly("type", [](const PyRecord& r) { return TypeString(r.entry().type); })
        .def_property_readonly("type_bytes", [](const PyRecord& r) { return Bytes(r.entry().type.data(), 4); })
        .def_property_readonly("id", [](const PyRecord& r) { return r.entry().id; })
        .def_property_readonly("offset", [](const PyRecord& r) { return r.entry().offset; })
        .def_property_readonly("length", [](const PyRecord& r) { return r.entry().length; })
        .def_property_readonly("record_type", [](const PyRecord& r) { return Bytes(r.header().recordType.data(), 4); })
        .def_property_readonly("record_id", [](const PyRecord& r) { return r.header().recordID; })
        .def_property_readonly("flags", [](const PyRecord& r) { return r.header().flags; })
        .def_property_readonly("reserved", [](const PyRecord& r) {
            return Bytes(r.header().reserved.data(), r.header().reserved.size());
        })
        .def_property_readonly("agrees", [](const PyRecord& r) { return r.header().agrees; })
        .def("__eq__", [](const PyRecord& a, const py::object& b) -> py::object {
            if (!py::isinstance<PyRecord>(b)) return py::reinterpret_borrow<py::object>(Py_NotImplemented);
            return py::bool_(RecordFields(a).equal(RecordFields(b.cast<const PyRecord&>())));
        })
        .def("__hash__", [](const PyRecord& r) { return py::hash(RecordFields(r)); })
        .def("__repr__", [](const PyRecord& r) {
            const prx::Entry& e = r.entry();
            return "prx.Record(index=" + std::to_string(e.index) + ", type=" + py::repr(TypeString(e.type)).cast<std::string>() +
                   ", id=" + std::to_string(e.id) + ", length=" + std::to_string(e.length) + ")";
        });

    py::class_<prx::Finding>(m, "Problem", R"(One thing verify found.

kind:  the rule, in a word or two: "counts", "overlap", "type", "size", ... (notes, which
       verify(strict=True) adds: "header-bytes", "chain", "reserved", "type-bytes", "gap", "order")
index: the resource concerned (1 for the first), or None for the archive as a whole
text:  the line `prx verify` prints for it)")
        .def_readonly("kind", &prx::Finding::kind)
        .def_property_readonly("index", [](const prx::Finding& f) -> py::object {
            return f.index != 0 ? py::object(py::int_(f.index)) : py::object(py::none());
        })
        .def_readonly("text", &prx::Finding::text)
        .def("__eq__", [](const prx::Finding& a, const py::object& b) -> py::object {
            if (!py::isinstance<prx::Finding>(b)) return py::reinterpret_borrow<py::object>(Py_NotImplemented);
            const prx::Finding& other = b.cast<const prx::Finding&>();
            return py::bool_(a.kind == other.kind && a.index == other.index && a.text == other.text);
        })
        .def("__repr__", [](const prx::Finding& f) {
            return "prx.Problem(" + py::repr(py::str(f.kind)).cast<std::string>() + ", " +
                   (f.index != 0 ? std::to_string(f.index) : "None") + ", " + py::repr(py::str(f.text)).cast<std::string>() + ")";
        });

    py::class_<PyRecords>(m, "RecordIterator")
        .def("__iter__", [](PyRecords& self) -> PyRecords& { return self; })
        .def("__next__", &PyRecords::Next);

    py::class_<PyArchive>(m, "Archive", R"(An archive open for reading: prx.open(path) makes one.

len(a) resources; a[i] the i-th Record (a[0] the first, a[-1] the last); iterating gives every
Record in order, each header read as it comes (a walk reads ahead by itself). Use it in a with
block, or call close(). Records are never held: an archive of any size takes little memory.)")
        .def_property_readonly("path", [](const PyArchive& self) { return PathText(self.Open().path()); },
                               "The archive's path, as it was opened.")
        .def_property_readonly("closed", [](const PyArchive& self) { return !self.handle->archive.has_value(); })
        .def("__repr__", [](const PyArchive& self) {
            if (!self.handle->archive) {
                return std::string("<prx.Archive, closed>");
            }
            const prx::Archive& archive = *self.handle->archive;
            return "<prx.Archive " + py::repr(PathText(archive.path())).cast<std::string>() + ", " +
                   std::to_string(archive.size()) + " resources>";
        })
        .def("__len__", [](const PyArchive& self) { return self.Open().size(); })
        .def("__getitem__", &Item, py::arg("i"))
        .def("__iter__", [](const PyArchive& self) { return PyRecords{self.handle, self.Open()}; })
        .def("__enter__", [](PyArchive& self) -> PyArchive& {
            self.Open();
            return self;
        })
        .def("__exit__", [](PyArchive& self, const py::args&) { self.handle->archive.reset(); })
        .def("close", [](PyArchive& self) { self.handle->archive.reset(); },
             "Closes the archive; a read under way in another thread finishes first.")
        .def("find", &Find, py::arg("type") = py::none(), py::arg("id") = py::none(), py::kw_only(),
             py::arg("index") = py::none(), py::arg("name") = py::none(), py::arg("prefix") = "",
             R"(The first Record chosen as the prx tool chooses, or None when none is.

type: only resources of this type ("XPK", or bytes)
id:   with type: only the first of that type whose listed ID has the same low 16 bits
      (as `prx cat -t XPK -i 600` finds it: 600 finds $00010258 too)
index: only the resource with this Record.index (1 for the first)
name, prefix: only resources whose extracted file name ("001-0258.xpk", with the prefix put
      before it) matches this pattern of ? and *)")
        .def("select", &Select, py::arg("type") = py::none(), py::arg("id") = py::none(), py::kw_only(),
             py::arg("index") = py::none(), py::arg("name") = py::none(), py::arg("prefix") = "",
             "Every Record chosen by the rule of find(), in archive order; every Record when nothing is given.")
        .def("read", &Read, py::arg("record"),
             "The record's data as bytes. Other threads run while it is read.")
        .def("extract", &Extract, py::arg("record"), py::arg("path"),
             R"(Writes the record's data as the file `path` (its folders made when missing).

The file is written beside its place and takes it only once whole and on the disk, so a failure
leaves no short file and an existing one as it was. The data is copied in pieces: memory stays
flat whatever its size. Other threads run meanwhile.)")
        .def("verify", &Verify, py::arg("strict") = false,
             R"(Every inconsistency, as a list of prx.Problem; [] when the archive is consistent.

With strict=True, also every departure from the layout the writer gives (then [] means that
unpacking and packing gives back the same bytes). Other threads run meanwhile.)");

    m.def("open", [](const py::object& path) {
            PyArchive opened;
            opened.handle->archive = Take(prx::Archive::Open(PathOf(path)));
            return opened;
        },
        py::arg("path"),
        R"(Opens the archive at `path` and reads its table of contents: a prx.Archive.

Raises prx.Error (an OSError, with filename) when it cannot be opened or its table cannot be read.

    with prx.open("Levels.PRX") as a:
        for r in a:
            print(r.index, r.type, r.id, r.length))");

    m.def("identify", [](const py::object& path) -> py::object {
            const prx::Identification found = Take(prx::Identify(PathOf(path)));
            return found.known ? py::object(TypeString(found.type)) : py::object(py::none());
        },
        py::arg("path"),
        R"(The resource type of a plain file ("LVS"), from its first four bytes, else its extension; None
when neither tells. Raises prx.Error when the file cannot be opened.)");

    py::class_<PyEdit>(m, "Edit", R"(Changes to one archive: prx.edit(path) makes one, for a with block.

When the block ends without an exception the archive is written once, beside its place, and
takes it only when whole; when the block raises, nothing is written. Each change chooses among
the records as the edit has them so far.)")
        .def("__enter__", [](PyEdit& self) -> PyEdit& {
            self.Open();
            return self;
        })
        .def("__exit__", [](PyEdit& self, const py::object& type, const py::object&, const py::object&) {
            if (type.is_none()) {
                self.Commit();
            } else {
                self.edit.reset();
            }
            return false;
        })
        .def("__len__", [](PyEdit& self) { return self.Open().size(); })
        .def("add", [](PyEdit& self, const py::object& type, const py::object& id, const py::object& data,
                       const py::object& path, const py::object& flags) {
                prx::NewRecord record;
                record.type = TypeOf(type);
                record.id = IDOf(id);
                record.flags = IDOf(flags);
                record.data = DataOf(data, path);
                Check(self.Open().Add(std::move(record)));
            },
            py::arg("type"), py::arg("id"), py::kw_only(), py::arg("data") = py::none(), py::arg("path") = py::none(),
            py::arg("flags") = 0,
            "Adds a resource after the last: its data as data=bytes, or path=a file (copied when written).")
        .def("replace", [](PyEdit& self, const py::object& type, const py::object& id, const py::object& index,
                           const py::object& name, const py::object& data, const py::object& path) {
                Check(self.Open().Replace(SelectionOf(type, id, index, name, ""), DataOf(data, path)));
            },
            py::arg("type") = py::none(), py::arg("id") = py::none(), py::kw_only(), py::arg("index") = py::none(),
            py::arg("name") = py::none(), py::arg("data") = py::none(), py::arg("path") = py::none(),
            "Gives the first resource chosen (as Archive.find chooses) this data, keeping its type, ID and flags.")
        .def("remove", [](PyEdit& self, const py::object& type, const py::object& id, const py::object& index,
                          const py::object& name) {
                Check(self.Open().Remove(SelectionOf(type, id, index, name, "")));
            },
            py::arg("type") = py::none(), py::arg("id") = py::none(), py::kw_only(), py::arg("index") = py::none(),
            py::arg("name") = py::none(), "Removes the first resource chosen (as Archive.find chooses).");

    m.def("edit", [](const py::object& path) { return PyEdit{Take(prx::Edit::Open(PathOf(path)))}; },
        py::arg("path"),
        R"(An edit of the archive at `path`, for a with block (an archive not there yet starts empty).

    with prx.edit("Levels.PRX") as e:
        e.add("LVS", 18011, data=b"...")
        e.replace(type="LVS", id=18010, path="my.lvs")
        e.remove(type="XPK", id=600))");

    m.def("write", &Write, py::arg("path"), py::arg("records"),
        R"(Writes a new archive of these records at `path`, as `prx pack` writes one.

Each record is (type, id, data) or (type, id, data, flags), the data bytes or a pathlib.Path
whose file is copied. The archive takes its place only once whole and on the disk.)");

    m.def("unpack", [](const py::object& archive, const py::object& folder, bool force) {
            const std::string from = PathOf(archive), into = PathOf(folder);
            Unlocked([&] { return prx::Unpack(from, into, force); });
        },
        py::arg("archive"), py::arg("folder"), py::arg("force") = false,
        R"(Every resource as a file of its own in `folder` (made when missing), with the manifest that
packs them back: as `prx unpack` does. A folder that holds anything is refused unless force=True.)");

    m.def("pack", [](const py::object& folder, const py::object& archive) {
            const std::string from = PathOf(folder), into = PathOf(archive);
            Unlocked([&] { return prx::Pack(from, into); });
        },
        py::arg("folder"), py::arg("archive"),
        "Makes the archive from a folder as unpack leaves it, as `prx pack` does.");
}
