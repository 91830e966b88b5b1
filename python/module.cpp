// import prx: the library's public face (prx/archive.h, prx/archive_writing.h) for Python. A
// thin front end: it turns Python values into the library's and failures into prx.Error, and
// lets other threads run while it reads, copies or writes.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#ifdef _WIN32
#include <io.h>
#define dup _dup
#define fdopen _fdopen
#define close _close
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "prx/manifest.h"
#include "python/find.h"
#include "python/record.h"
#include "python/values.h"

namespace {

// What `if value:` makes of it.
bool Truthy(const py::object& value) {
    const int truth = PyObject_IsTrue(value.ptr());
    if (truth < 0) {
        throw py::error_already_set();
    }
    return truth != 0;
}

// ---- Ctrl-C ----

// Python's handler for Ctrl-C only notes the signal; the interpreter raises KeyboardInterrupt
// when it next runs Python code, which a long call gives it no chance to do until it ends, its
// change made. The library calls this as it goes, and once more just before the new file takes
// its place: with the GIL taken for a moment, a pending signal runs its handler, and the
// KeyboardInterrupt it raises is thrown through the library, which removes what it wrote and
// leaves the target as it was.
void StopIfInterrupted() {
    const py::gil_scoped_acquire held;
    if (PyErr_CheckSignals() != 0) {
        throw py::error_already_set();
    }
}

// Once the new file is in place the work is done, as the tool's is: a Ctrl-C that came while it
// took its place would raise KeyboardInterrupt for a change that was made, so it is let go (the
// rule a script relies on: KeyboardInterrupt from a write means the target is as it was). What
// else a handler of the script's raises comes out.
void LetGoOfInterruptOnceDone() {
    if (PyErr_CheckSignals() != 0) {
        if (!PyErr_ExceptionMatches(PyExc_KeyboardInterrupt)) {
            throw py::error_already_set();
        }
        PyErr_Clear();
    }
}

prx::Committing Interruptible() {
    prx::Committing how;
    how.advance = [](int64_t) { StopIfInterrupted(); };
    how.placing = StopIfInterrupted;
    return how;
}

// ---- Archives ----

struct PyArchive {
    // Shared by every copy of this object, by its iterators and by the records made from it.
    // Closing empties the archive inside the handle and leaves the handle itself in place, so all
    // of them see the same state.
    ArchiveHandle handle = std::make_shared<OpenedArchive>();

    prx::Archive Open() const { return handle->Open(); }
    // A record is read whole when it is made, what the table lists and what its header gives:
    // header after header in order reads ahead by itself.
    py::object RecordAt(int32_t index) const { return MakeRecord(Open(), index); }
};

// The records in order, as long as the archive is open: a walk of a closed archive is refused as
// a read of a closed file is.
struct PyRecords {
    ArchiveHandle handle;
    // Counts from 1, because entry 0 of the table is the leading entry and no resource. With three
    // resources, Next gives 1, 2 and 3, then finds 4 past the size and stops, as it does on each
    // later call.
    int32_t next = 1;

    py::object Next() {
        const prx::Archive archive = handle->Open();
        if (next > archive.size()) {
            throw py::stop_iteration();
        }
        return MakeRecord(archive, next++);
    }
};

py::bytes Read(const PyArchive& self, const py::object& given) {
    const prx::Archive archive = self.Open();
    const int32_t index = IndexOfRecord(given, archive);
    const prx::Record current = Take(archive.At(index));
    PyObject* bytes = PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(current.length));
    if (bytes == nullptr) {
        throw py::error_already_set();
    }
    py::bytes data = py::reinterpret_steal<py::bytes>(bytes);
    // A large record is read in parts, so that Ctrl-C is noticed between them.
    constexpr int64_t kPart = int64_t{64} << 20;
    prx::Status read;
    {
        py::gil_scoped_release unlocked;
        if (current.length <= kPart) {
            read = archive.ReadInto(current.index, PyBytes_AS_STRING(bytes), current.length);
        }
        for (int64_t done = 0; read && current.length > kPart && done < current.length;) {
            StopIfInterrupted();
            const prx::Result<int64_t> part =
                archive.ReadPart(current.index, done, PyBytes_AS_STRING(bytes) + done, std::min(kPart, current.length - done));
            if (!part) {
                read = part.error();
            } else if (*part == 0) {
                read = prx::Error{archive.path(), "cannot read resource " + std::to_string(current.index), "it ends early"};
            } else {
                done += *part;
            }
        }
    }
    Check(read);
    return data;
}

// For Archive.open's file object: the record's index in this archive, checked as read checks
// it, and then its data read part by part into the file object's buffers.
int32_t Opening(const PyArchive& self, const py::object& given) {
    const prx::Archive archive = self.Open();
    const int32_t index = IndexOfRecord(given, archive);
    Take(archive.ReadPart(index, 0, nullptr, 0));  // a record that disagrees fails as read fails
    return index;
}

int64_t ReadPart(const PyArchive& self, int32_t index, int64_t position, const py::object& into) {
    const prx::Archive archive = self.Open();
    Py_buffer view;
    if (PyObject_GetBuffer(into.ptr(), &view, PyBUF_WRITABLE) != 0) {
        throw py::error_already_set();
    }
    prx::Result<int64_t> read = int64_t{0};
    {
        py::gil_scoped_release unlocked;
        read = archive.ReadPart(index, position, view.buf, view.len);
    }
    PyBuffer_Release(&view);
    return Take(std::move(read));
}

// The same as new bytes of `count` bytes at most: a file object's read(n) without a buffer to
// copy from, as fresh memory costs more to touch than to copy.
py::bytes ReadBytes(const PyArchive& self, int32_t index, int64_t position, Py_ssize_t count) {
    const prx::Archive archive = self.Open();
    PyObject* made = PyBytes_FromStringAndSize(nullptr, std::max<Py_ssize_t>(count, 0));
    if (made == nullptr) {
        throw py::error_already_set();
    }
    prx::Result<int64_t> read = int64_t{0};
    {
        py::gil_scoped_release unlocked;
        read = archive.ReadPart(index, position, PyBytes_AS_STRING(made), std::max<Py_ssize_t>(count, 0));
    }
    if (!read) {
        Py_DECREF(made);
        Raise(read.error());
    }
    if (_PyBytes_Resize(&made, static_cast<Py_ssize_t>(*read)) != 0) {
        throw py::error_already_set();
    }
    return py::reinterpret_steal<py::bytes>(made);
}

void Extract(const PyArchive& self, const py::object& given, const py::object& path) {
    const prx::Archive archive = self.Open();
    const int32_t index = IndexOfRecord(given, archive);
    const std::string target = PathOf(path);
    prx::Status extracted;
    {
        py::gil_scoped_release unlocked;
        prx::Extracting how;
        how.makeFolders = true;  // a script that exports into a folder of its own expects it made
        extracted = archive.Extract(index, target, how);
    }
    Check(extracted);
}

// A file object, not a path: what has read() and is no str, bytes or os.PathLike.
bool IsFileObject(const py::object& given) {
    return py::hasattr(given, "read") && !py::isinstance<py::str>(given) && !py::isinstance<py::bytes>(given) &&
           !py::isinstance(given, py::module_::import("os").attr("PathLike"));
}

// How failures name a file object: its name when it has one, else what it is.
std::string FileObjectName(const py::object& given) {
    if (py::hasattr(given, "name") && (py::isinstance<py::str>(given.attr("name")) || py::isinstance<py::bytes>(given.attr("name")))) {
        return PathOf(given.attr("name"));
    }
    return std::string("<") + Py_TYPE(given.ptr())->tp_name + ">";
}

// An archive read from a file object: an open file through a descriptor of its own, so that the
// script's position and closing do not touch it; any other copied into a temporary file.
prx::Archive OpenFileObject(const py::object& given) {
    const std::string name = FileObjectName(given);
    if (!Truthy(given.attr("readable")()) || !Truthy(given.attr("seekable")())) {
        throw py::value_error("an archive is read from a readable, seekable binary file object, which " + name +
                              " is not");
    }
    int descriptor = -1;
    try {
        descriptor = given.attr("fileno")().cast<int>();
    } catch (py::error_already_set& error) {
        if (!error.matches(py::module_::import("io").attr("UnsupportedOperation")) && !error.matches(PyExc_AttributeError)) {
            throw;
        }
    }
    if (descriptor >= 0) {
        const int own = dup(descriptor);
        FILE* file = own >= 0 ? fdopen(own, "rb") : nullptr;
        if (file == nullptr) {
            const int error = errno;
            if (own >= 0) {
                close(own);
            }
            Raise(prx::Error{name, "cannot open", std::strerror(error), error});
        }
        return Take(prx::Archive::Adopt(file, name));
    }
    FILE* copy = std::tmpfile();
    if (copy == nullptr) {
        const int error = errno;
        Raise(prx::Error{name, "cannot copy it into a temporary file", std::strerror(error), error});
    }
    const py::object start = given.attr("tell")();
    given.attr("seek")(0);
    for (;;) {
        const py::object piece = given.attr("read")(1 << 20);
        if (!py::isinstance<py::bytes>(piece)) {
            std::fclose(copy);
            throw py::type_error("an archive is read from a binary file object (opened with \"rb\"), not one that gives " +
                                 std::string(Py_TYPE(piece.ptr())->tp_name));
        }
        const std::string bytes = piece.cast<std::string>();
        if (bytes.empty()) {
            break;
        }
        if (std::fwrite(bytes.data(), 1, bytes.size(), copy) != bytes.size()) {
            const int error = errno;
            std::fclose(copy);
            Raise(prx::Error{name, "cannot copy it into a temporary file", std::strerror(error), error});
        }
    }
    given.attr("seek")(start);
    if (std::fflush(copy) != 0) {
        const int error = errno;
        std::fclose(copy);
        Raise(prx::Error{name, "cannot copy it into a temporary file", std::strerror(error), error});
    }
    return Take(prx::Archive::Adopt(copy, name));
}

// The archive a script gives: an open prx.Archive, or a path to open.
prx::Archive ArchiveOf(const py::object& given) {
    if (py::isinstance<PyArchive>(given)) {
        return given.cast<const PyArchive&>().Open();
    }
    return Take(prx::Archive::Open(PathOf(given)));
}

// prx.diff's changes, as (change, what, before, after): the library's rule, which `prx diff` tells.
py::list Diff(const py::object& givenA, const py::object& givenB) {
    const prx::Archive a = ArchiveOf(givenA), b = ArchiveOf(givenB);
    std::vector<prx::Finding> heard;
    prx::Result<prx::ArchiveComparison> compared = prx::Error{};
    {
        py::gil_scoped_release unlocked;
        compared = prx::Compare(a, b, [&](const prx::Finding& finding) { heard.push_back(finding); });
    }
    // The tool's lines for a record that disagrees with its entry, as warnings.
    for (const prx::Finding& finding : heard) {
        if (PyErr_WarnEx(PyExc_UserWarning, finding.text.c_str(), 1) != 0) {
            throw py::error_already_set();
        }
    }
    py::list changes;
    for (const prx::Difference& difference : Take(std::move(compared)).differences) {
        changes.append(py::make_tuple(difference.change,
                                      difference.what.empty() ? py::object(py::none()) : py::object(py::str(difference.what)),
                                      difference.before > 0 ? MakeRecord(a, difference.before) : py::object(py::none()),
                                      difference.after > 0 ? MakeRecord(b, difference.after) : py::object(py::none())));
    }
    return changes;
}

std::vector<prx::Finding> Verify(const PyArchive& self, const py::object& strictly) {
    const bool strict = Truthy(strictly);
    const prx::Archive archive = self.Open();
    prx::Result<prx::Verification> found = prx::Error{};
    {
        py::gil_scoped_release unlocked;
        found = archive.Verify();
    }
    prx::Verification verification = Take(std::move(found));
    if (strict) {
        verification.problems.insert(verification.problems.end(), verification.notes.begin(), verification.notes.end());
    }
    return verification.problems;
}

py::object Find(const PyArchive& self, const py::object& type, const py::object& id, const py::object& index,
                const py::object& name, const py::object& prefix) {
    const std::optional<int32_t> found = self.Open().Find(SelectionOf(type, id, index, name, TextOf(prefix, "prefix=")));
    return found ? self.RecordAt(*found) : py::object(py::none());
}

std::vector<py::object> Select(const PyArchive& self, const py::object& type, const py::object& id,
                               const py::object& index, const py::object& name, const py::object& prefix) {
    std::vector<py::object> records;
    for (const int32_t chosen : self.Open().Select(SelectionOf(type, id, index, name, TextOf(prefix, "prefix=")))) {
        records.push_back(self.RecordAt(chosen));
    }
    return records;
}

// a[i] as a list's: from the end when negative; a slice gives a list of records.
py::object Item(const PyArchive& self, const py::object& at) {
    const int32_t size = self.Open().size();
    if (PySlice_Check(at.ptr())) {
        Py_ssize_t start = 0, stop = 0, step = 0;
        if (PySlice_Unpack(at.ptr(), &start, &stop, &step) != 0) {
            throw py::error_already_set();
        }
        const Py_ssize_t count = PySlice_AdjustIndices(size, &start, &stop, step);
        py::list records;
        for (Py_ssize_t i = 0; i < count; ++i) {
            records.append(self.RecordAt(static_cast<int32_t>(start + i * step + 1)));
        }
        return std::move(records);
    }
    if (!PyIndex_Check(at.ptr())) {
        throw py::type_error(std::string("an archive's records are found by a whole number or a slice, not ") +
                             Py_TYPE(at.ptr())->tp_name + " (find() chooses them by type, ID and name)");
    }
    const Py_ssize_t position_ = PyNumber_AsSsize_t(at.ptr(), nullptr);  // clipped, never overflowing
    if (position_ == -1 && PyErr_Occurred()) {
        throw py::error_already_set();
    }
    int64_t position = position_;
    if (position < 0) {
        position += size;
    }
    if (position < 0 || position >= size) {
        throw py::index_error("archive index out of range");
    }
    return self.RecordAt(static_cast<int32_t>(position + 1));
}

// ---- Writing ----

// The archives this process has an edit of, so that a second edit of one is told it is this
// program's own, not another's, that holds it.
std::multiset<std::string>& LiveEdits() {
    static std::multiset<std::string> live;
    return live;
}

std::string EditKey(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::weakly_canonical(std::filesystem::u8path(path), ignored).u8string();
}

struct PyEdit {
    std::optional<prx::Edit> edit;
    std::string key;       // in LiveEdits while the edit lives
    bool changed = false;  // an edit without a change leaves the archive as it is

    PyEdit(prx::Edit opened) : edit(std::move(opened)), key(EditKey(edit->path())) { LiveEdits().insert(key); }
    PyEdit(const PyEdit&) = delete;
    PyEdit& operator=(const PyEdit&) = delete;

    // An edit dropped without commit() or close() writes nothing, as a file object's unflushed
    // bytes would be lost: the script is warned, as Python warns of a file never closed.
    ~PyEdit() {
        if (!edit) {
            return;
        }
        const std::string path = edit->path();
        Over();
        if (_Py_IsFinalizing()) {
            return;  // the interpreter is ending: what the warning needs may be gone already
        }
        PyObject *type = nullptr, *value = nullptr, *trace = nullptr;
        PyErr_Fetch(&type, &value, &trace);
        try {
            const std::string text = py::str("prx.Edit of {!r} dropped without commit() or close(): nothing written")
                                         .format(PathText(path)).cast<std::string>();
            if (PyErr_WarnEx(PyExc_ResourceWarning, text.c_str(), 1) != 0) {
                PyErr_WriteUnraisable(nullptr);
            }
        } catch (py::error_already_set& error) {
            error.discard_as_unraisable("prx.Edit");
        } catch (...) {
        }
        PyErr_Restore(type, value, trace);
    }

    // Every use of the edit goes through here, so a method called after the with block raises
    // ValueError instead of reaching an empty optional.
    prx::Edit& Open() {
        if (!edit) {
            throw py::value_error("the edit is over: it was written or given up");
        }
        return *edit;
    }

    void Changed(const prx::Status& done) {
        Check(done);
        changed = true;
    }

    // The edit is over: its lock is let go.
    void Over() {
        if (edit) {
            edit.reset();
            LiveEdits().erase(LiveEdits().find(key));
        }
    }

    void Commit() {
        // Taken out first: the edit is over whatever happens, and no other thread can reach it
        // while it is written; it holds the lock until written.
        prx::Edit writing = std::move(Open());
        const bool write = changed;
        Over();
        if (!write) {
            return;
        }
        prx::Status written;
        {
            py::gil_scoped_release unlocked;
            written = writing.Commit(Interruptible());
        }
        Check(written);
        LetGoOfInterruptOnceDone();
    }
};

prx::NewRecord NewRecordOf(const py::handle& item) {
    if (!py::isinstance<py::tuple>(item) || py::len(item) < 3 || py::len(item) > 4) {
        throw py::type_error("a record is the tuple (type, id, data) or (type, id, data, flags), not " +
                             py::repr(item).cast<std::string>());
    }
    const py::tuple fields = py::reinterpret_borrow<py::tuple>(item);
    prx::NewRecord record;
    record.type = TypeOf(fields[0]);
    record.id = IDOf(fields[1]);
    const py::object data = fields[2];
    const bool isPath = py::isinstance(data, py::module_::import("os").attr("PathLike"));
    record.data = isPath ? DataOf(py::none(), data) : DataOf(data, py::none(), "a pathlib.Path");
    record.flags = fields.size() == 4 ? IDOf(fields[3], "flags") : 0;
    return record;
}

void Write(const py::object& path, const py::object& items) {
    std::vector<prx::NewRecord> records;
    if (!py::isinstance<py::iterable>(items)) {
        throw py::type_error("the records are given as a list (or any iterable) of (type, id, data) tuples");
    }
    for (const py::handle item : py::reinterpret_borrow<py::iterable>(items)) {
        records.push_back(NewRecordOf(item));
    }
    const std::string target = PathOf(path);
    prx::Status written;
    {
        py::gil_scoped_release unlocked;
        prx::Committing how = Interruptible();
        how.makeFolders = true;
        written = prx::WriteArchive(target, records, how);
    }
    Check(written);
    LetGoOfInterruptOnceDone();
}

// Edit.add: refused where the rule already chooses a resource of that type and ID, unless asked.
void AddRecord(PyEdit& self, const py::object& type, const py::object& id, const py::object& data,
               const py::object& path, const py::object& flags, bool duplicate) {
    prx::NewRecord record;
    record.type = TypeOf(type);
    record.id = IDOf(id);
    record.flags = IDOf(flags, "flags");
    prx::Selection same;
    same.haveType = same.haveID = true;
    same.type = record.type;
    same.id = record.id;
    if (const std::optional<int32_t> there = self.Open().Find(same); there && !duplicate) {
        Raise(prx::Error{self.Open().path(), "cannot add " + prx::Describe(same),
                         "it is there already as resource " + std::to_string(*there) +
                             " (replace() changes its data; duplicate=True adds another)"});
    }
    record.data = DataOf(data, path);
    self.Changed(self.Open().Add(std::move(record)));
}

// A change names its resource: one given no selection at all would fall on the first resource.
prx::Selection OneResource(prx::Selection selection, const char* change) {
    if (!selection.SelectsSome()) {
        throw py::type_error(std::string(change) + "() names its resource: type= and id=, index= or name=");
    }
    return selection;
}

std::unique_ptr<PyEdit> OpenEdit(const std::string& path) {
    std::vector<prx::Finding> heard;
    prx::EditOpening how;
    how.heard = [&](const prx::Finding& finding) {
        if (finding.kind != "unreadable") {  // that one is the failure Open gives
            heard.push_back(finding);
        }
    };
    prx::Result<prx::Edit> opened = prx::Edit::Open(path, how);
    if (!opened && LiveEdits().count(EditKey(path)) != 0) {
        Raise(prx::Error{path, "cannot edit", "this program is editing it already: commit or close that edit first"});
    }
    prx::Edit edit = Take(std::move(opened));
    // A record whose header disagrees with its entry is written back with the header the entry
    // lists, as the tool's edit writes it; the tool says so on standard error, a script is warned.
    for (const prx::Finding& finding : heard) {
        if (PyErr_WarnEx(PyExc_UserWarning, finding.text.c_str(), 1) != 0) {
            throw py::error_already_set();
        }
    }
    return std::make_unique<PyEdit>(std::move(edit));
}

// Runs work without the interpreter lock and raises its failure once the lock is back. The work
// must return something that converts to prx::Status, and must touch no Python object, not even a
// captured one.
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

// What each function takes: its docstring's first line, and the words that refuse a call it
// cannot take.
const Signature kFind{"Archive.find", "find(type=None, id=None, *, index=None, name=None, prefix='')",
                      {"type", "id"}, {"index", "name", "prefix"}};
const Signature kSelect{"Archive.select", "select(type=None, id=None, *, index=None, name=None, prefix='')",
                        {"type", "id"}, {"index", "name", "prefix"}};
const Signature kRead{"Archive.read", "read(member)", {"member"}, {}, 1};
const Signature kExtract{"Archive.extract_file", "extract_file(member, file)", {"member", "file"}, {}, 2};
const Signature kVerify{"Archive.verify", "verify(strict=False)", {"strict"}};
const Signature kAdd{"Edit.add", "add(type, id, *, data=None, path=None, flags=0, duplicate=False)", {"type", "id"},
                     {"data", "path", "flags", "duplicate"}, 2};
const Signature kReplace{"Edit.replace",
                         "replace(type=None, id=None, *, index=None, name=None, data=None, path=None, add=False)",
                         {"type", "id"}, {"index", "name", "data", "path", "add"}};
const Signature kRemove{"Edit.remove", "remove(type=None, id=None, *, index=None, name=None)", {"type", "id"},
                        {"index", "name"}};
const Signature kOpen{"prx.open", "open(path)", {"path"}, {}, 1, false};
const Signature kIdentify{"prx.identify", "identify(path)", {"path"}, {}, 1, false};
const Signature kEdit{"prx.edit", "edit(path)", {"path"}, {}, 1, false};
const Signature kWrite{"prx.write", "write(path, records)", {"path", "records"}, {}, 2, false};
const Signature kUnpack{"prx.unpack", "unpack(archive, folder, force=False)", {"archive", "folder", "force"}, {}, 2,
                       false};
const Signature kPack{"prx.pack", "pack(folder, archive)", {"folder", "archive"}, {}, 2, false};

// The name a function is bound as: its signature's, up to the parenthesis.
std::string NameOf(const Signature& signature) {
    const std::string text = signature.text;
    return text.substr(0, text.find('('));
}

PYBIND11_MODULE(_prx, m) {
    m.doc() = "The compiled part of prx; use the prx package.";
    // Each docstring begins with its function's signature as a script calls it (see Signature),
    // in place of pybind11's, which names C++ types and lists the overload that refuses misuse.
    py::options options;
    options.disable_function_signatures();

    AddRecordType(m);
    DefineFind(m);

    py::class_<prx::Finding>(m, "Problem", R"(One thing verify found.

kind:  the rule, in a word or two: "counts", "overlap", "type", "size", ... (notes, which
       verify(strict=True) adds: "header-bytes", "chain", "reserved", "type-bytes", "gap", "order")
index: the resource concerned (1 for the first), or None for the archive as a whole
text:  the line `prx verify` prints for it)")
        .def_readonly("kind", &prx::Finding::kind, "The rule, in a word or two: \"counts\", \"overlap\", \"type\", ...")
        .def_property_readonly("index", [](const prx::Finding& f) -> py::object {
            return f.index != 0 ? py::object(py::int_(f.index)) : py::object(py::none());
        }, "The resource concerned (1 for the first), or None for the archive as a whole.")
        .def_readonly("text", &prx::Finding::text, "The line `prx verify` prints for it.")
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

len(a) resources; a[i] the i-th Record (a[0] the first, a[-1] the last; a[1:3] a list);
iterating gives every Record in order, each read whole as it comes (a walk reads ahead by
itself). Use it in a with block, or call close(). Data is never held: an archive of any size
takes little memory.)")
        .def(py::init([](const py::args&, const py::kwargs&) -> PyArchive* {
            throw py::type_error("a prx.Archive is made by prx.open(path)");
        }))
        .def_property_readonly("path", [](const PyArchive& self) { return PathText(self.Open().path()); },
                               "The archive's path, as it was opened.")
        .def_property_readonly("closed", [](const PyArchive& self) { return !self.handle->archive.has_value(); },
                               "Whether close() was called or the with block left.")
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
        .def("__iter__", [](const PyArchive& self) { return PyRecords{(self.Open(), self.handle)}; })
        .def("__enter__", [](PyArchive& self) -> PyArchive& {
            self.Open();
            return self;
        })
        .def("__exit__", [](PyArchive& self, const py::args&) { self.handle->archive.reset(); })
        .def("close", [](PyArchive& self) { self.handle->archive.reset(); },
             "Closes the archive; a read under way in another thread finishes first.")
        .def(NameOf(kFind).c_str(), &Find, py::arg("type") = py::none(), py::arg("id") = py::none(), py::kw_only(),
             py::arg("index") = py::none(), py::arg("name") = py::none(), py::arg("prefix") = py::str(""),
             kFind.Doc(R"(The first Record chosen as the prx tool chooses, or None when none is.

type: only resources of this type ("XPK", or bytes)
id:   with type: an ID from 0 to 65535, those of that type whose listed ID has the same low
      16 bits, as the game looks up (600 finds $00010258 too); any other ID, as 0x10258 or -2,
      those whose listed ID is exactly that one (as `prx cat -t XPK -i 0x10258` finds it)
index: the resource with this Record.index (1 for the first), alone: not with the others
name, prefix: only resources whose extracted file name ("001-0258.xpk", with the prefix put
      before it) matches this pattern of ? and *)").c_str())
        .def(NameOf(kFind).c_str(), Misuse(kFind))
        .def(NameOf(kSelect).c_str(), &Select, py::arg("type") = py::none(), py::arg("id") = py::none(), py::kw_only(),
             py::arg("index") = py::none(), py::arg("name") = py::none(), py::arg("prefix") = py::str(""),
             kSelect.Doc("Every Record chosen by the rule of find(), in archive order; every Record when nothing is given.").c_str())
        .def(NameOf(kSelect).c_str(), Misuse(kSelect))
        .def(NameOf(kRead).c_str(), &Read, py::arg("member"),
             kRead.Doc("The data of a member (a Record, or its file_name as namelist() gives it) as bytes. Other "
                       "threads run while it is read.").c_str())
        .def(NameOf(kRead).c_str(), Misuse(kRead))
        .def(NameOf(kExtract).c_str(), &Extract, py::arg("member"), py::arg("file"),
             kExtract.Doc(R"(Writes a member's data (a Record, or its file_name) as the file `file`, its folders made when missing.

extract() writes into a folder under the member's own name, as zipfile does; this writes where
you say.

The file is written beside its place and takes it only once whole, so a failure or Ctrl-C
leaves no short file and an existing one as it was. It is not synced to the disk, as `prx
extract` does not sync what it extracts. The data is copied in pieces: memory stays
flat whatever its size. Other threads run meanwhile.)").c_str())
        .def(NameOf(kExtract).c_str(), Misuse(kExtract))
        .def(NameOf(kVerify).c_str(), &Verify, py::arg("strict") = py::bool_(false),
             kVerify.Doc(R"(Every inconsistency, as a list of prx.Problem; [] when the archive is consistent.

With strict=True, also every departure from the layout the writer gives (then [] means that
unpacking and packing gives back the same bytes). A read the system fails raises prx.Error:
the findings would tell only what could be read. Other threads run meanwhile.)").c_str())
        .def(NameOf(kVerify).c_str(), Misuse(kVerify))
        .def("_index_of", [](const PyArchive& self, const py::object& name) { return IndexOfName(name, self.Open()); })
        .def("_opening", &Opening)
        .def("_read_part", &ReadPart)
        .def("_read_bytes", &ReadBytes);

    m.def("open", [](const py::object& path) {
            PyArchive opened;
            opened.handle->archive = IsFileObject(path) ? OpenFileObject(path) : Take(prx::Archive::Open(PathOf(path)));
            return opened;
        },
        py::arg("path"),
        kOpen.Doc(R"(Opens the archive at `path` and reads its table of contents: a prx.Archive.

`path` may also be a readable, seekable binary file object: an open file ("rb"), which the archive
reads through a descriptor of its own, or one such as io.BytesIO, whose bytes are copied once into
a temporary file. Raises prx.Error (an OSError, with filename) when it cannot be opened or its
table cannot be read.

    with prx.open("Levels.PRX") as a:
        for r in a:
            print(r.index, r.type, r.id, r.length))").c_str());
    m.def("open", Misuse(kOpen));

    m.def("identify", [](const py::object& path) -> py::object {
            const prx::Identification found = Take(prx::Identify(PathOf(path)));
            return found.known ? py::object(TypeString(found.type)) : py::object(py::none());
        },
        py::arg("path"),
        kIdentify.Doc(R"(The resource type of a plain file ("LVS"), from its first four bytes, else its extension; None
when neither tells. Raises prx.Error when the file cannot be opened.)").c_str());
    m.def("identify", Misuse(kIdentify));

    py::class_<PyEdit>(m, "Edit", R"(Changes to one archive: prx.edit(path) makes one, for a with block.

When the block ends without an exception the archive is written once, beside its place, and
takes it only when whole; when the block raises, nothing is written. Without a block, commit()
or close() writes it (as zipfile's close() does) and discard() gives it up. Each change chooses
among the records as the edit has them so far.)")
        .def(py::init([](const py::args&, const py::kwargs&) -> PyEdit* {
            throw py::type_error("a prx.Edit is made by prx.edit(path)");
        }))
        .def("__enter__", [](PyEdit& self) -> PyEdit& {
            self.Open();
            return self;
        })
        .def("__exit__", [](PyEdit& self, const py::object& type, const py::object&, const py::object&) {
            // An edit committed or closed inside the block is over already: leaving it is nothing more.
            if (type.is_none() && self.edit) {
                self.Commit();
            } else {
                self.Over();
            }
            return false;
        })
        .def("commit", &PyEdit::Commit, R"(commit($self)
--

Writes the archive as edited, once, in place of the old one (what leaving a with block does);
nothing when nothing was changed. The edit is then over. Ctrl-C meanwhile abandons it: the
archive stays as it was and KeyboardInterrupt is raised.)")
        .def("close", [](PyEdit& self) {
                // As a zipfile's close() writes what was added: the edit is committed, once; an
                // edit that is over already is left as it is.
                if (self.edit) {
                    self.Commit();
                }
            }, R"(close($self)
--

Writes the archive as edited, as commit() does (and as zipfile.ZipFile.close() writes what was
added); nothing when the edit is over already. discard() gives an edit up instead.)")
        .def("discard", &PyEdit::Over, R"(discard($self)
--

Gives the edit up: nothing is written, and the archive is free for another edit. Leaving a
with block by an exception does the same.)")
        .def_property_readonly("closed", [](const PyEdit& self) { return !self.edit.has_value(); },
                               "The edit is over: written, or given up.")
        .def("__len__", [](PyEdit& self) { return self.Open().size(); })
        .def(NameOf(kAdd).c_str(), [](PyEdit& self, const py::object& type, const py::object& id, const py::object& data,
                       const py::object& path, const py::object& flags, const py::object& duplicate) {
                AddRecord(self, type, id, data, path, flags, Truthy(duplicate));
            },
            py::arg("type"), py::arg("id"), py::kw_only(), py::arg("data") = py::none(), py::arg("path") = py::none(),
            py::arg("flags") = py::int_(0), py::arg("duplicate") = py::bool_(false),
            kAdd.Doc(R"(Adds a resource after the last: its data as data=bytes, or path=a file (copied when written).

A type and ID that find() already chooses is refused with prx.Error, as `prx add` refuses it: the
new data could never be found by them, nor by the game, which both take the first. duplicate=True
adds it all the same.)").c_str())
        .def(NameOf(kAdd).c_str(), Misuse(kAdd))
        .def(NameOf(kReplace).c_str(), [](PyEdit& self, const py::object& type, const py::object& id, const py::object& index,
                           const py::object& name, const py::object& data, const py::object& path, const py::object& add) {
                const prx::Selection chosen = OneResource(SelectionOf(type, id, index, name, ""), "replace");
                if (Truthy(add) && !self.Open().Find(chosen)) {
                    if (!chosen.haveType || !chosen.haveID) {
                        throw py::type_error("replace(add=True) adds what type= and id= name");
                    }
                    AddRecord(self, type, id, data, path, py::int_(0), false);
                    return;
                }
                self.Changed(self.Open().Replace(chosen, DataOf(data, path)));
            },
            py::arg("type") = py::none(), py::arg("id") = py::none(), py::kw_only(), py::arg("index") = py::none(),
            py::arg("name") = py::none(), py::arg("data") = py::none(), py::arg("path") = py::none(),
            py::arg("add") = py::bool_(false),
            kReplace.Doc("Gives the first resource chosen (as Archive.find chooses) this data, keeping its type, ID, flags,\n"
            "reserved bytes and place. With add=True, a type and ID that choose nothing is added instead.").c_str())
        .def(NameOf(kReplace).c_str(), Misuse(kReplace))
        .def(NameOf(kRemove).c_str(), [](PyEdit& self, const py::object& type, const py::object& id, const py::object& index,
                          const py::object& name) {
                self.Changed(self.Open().Remove(OneResource(SelectionOf(type, id, index, name, ""), "remove")));
            },
            py::arg("type") = py::none(), py::arg("id") = py::none(), py::kw_only(), py::arg("index") = py::none(),
            py::arg("name") = py::none(), kRemove.Doc("Removes the first resource chosen (as Archive.find chooses).").c_str())
        .def(NameOf(kRemove).c_str(), Misuse(kRemove));

    m.def("edit", [](const py::object& path) { return OpenEdit(PathOf(path)); },
        py::arg("path"),
        kEdit.Doc(R"(An edit of the archive at `path`, for a with block (an archive not there yet starts empty).

    with prx.edit("Levels.PRX") as e:
        e.add("LVS", 18011, data=b"...")
        e.replace(type="LVS", id=18010, path="my.lvs")
        e.remove(type="XPK", id=600))").c_str());
    m.def("edit", Misuse(kEdit));

    m.def("_diff", &Diff);

    m.def("write", &Write, py::arg("path"), py::arg("records"),
        kWrite.Doc(R"(Writes a new archive of these records at `path`, as `prx pack` writes one.

Each record is (type, id, data) or (type, id, data, flags), the data bytes or a pathlib.Path
whose file is copied. The archive takes its place only once whole and on the disk.)").c_str());
    m.def("write", Misuse(kWrite));

    m.def("unpack", [](const py::object& archive, const py::object& folder, const py::object& forced) {
            const bool force = Truthy(forced);
            const std::string from = PathOf(archive), into = PathOf(folder);
            Unlocked([&]() -> prx::Status {
                const prx::Result<prx::Archive> opened = prx::Archive::Open(from);
                if (!opened) {
                    return opened.error();
                }
                prx::Unpacking how;
                how.intoNonEmptyFolder = force;
                how.advance = [](int64_t) { StopIfInterrupted(); };
                const prx::Result<prx::Unpacked> unpacked = prx::Unpack(*opened, into, how);
                return unpacked ? unpacked->agreement : prx::Status(unpacked.error());
            });
        },
        py::arg("archive"), py::arg("folder"), py::arg("force") = py::bool_(false),
        kUnpack.Doc(R"(Every resource as a file of its own in `folder` (made when missing), with the manifest that
packs them back: as `prx unpack` does. A folder that holds anything is refused unless force=True.
Into a new or empty folder the unpack is whole or nothing: a record that disagrees with its entry
raises prx.Error and leaves no folder; into a folder that holds files (force=True) its file is
written all the same, and then prx.Error is raised for it.)").c_str());
    m.def("unpack", Misuse(kUnpack));

    m.def("pack", [](const py::object& folder, const py::object& archive) {
            const std::string from = PathOf(folder), into = PathOf(archive);
            std::vector<std::string> unlisted;
            Unlocked([&] {
                return prx::Pack(from, into, Interruptible(), [&](const std::string& file, const prx::TypeBytes& type, int32_t id) {
                    unlisted.push_back(file + ": packed after the resources " + prx::ManifestName + " names: type " +
                                       prx::PrintableTypeText(type) + ", ID " + prx::ListedIDText(id) + ", from its name");
                });
            });
            LetGoOfInterruptOnceDone();
            for (const std::string& line : unlisted) {
                if (PyErr_WarnEx(PyExc_UserWarning, line.c_str(), 1) != 0) {
                    throw py::error_already_set();
                }
            }
        },
        py::arg("folder"), py::arg("archive"),
        kPack.Doc(R"(Makes the archive from a folder as unpack leaves it, as `prx pack` does.

A file the manifest does not name is packed after those it names, in name order, when its name
gives its type and ID as unpack names resources ("004-4700.lvl"), and a UserWarning says so; any
other file it does not name raises prx.Error, and nothing is written.)").c_str());
    m.def("pack", Misuse(kPack));
}
