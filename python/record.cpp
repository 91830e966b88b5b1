// prx.Record is an object of the interpreter's own kind, not a bound C++ class: a walk makes one
// per record, and the fields the table lists are then read as plain members. Through a bound
// class every field read went through the module's call machinery, which made a walk reading four
// fields of 32,766 records take three times as long.
//
// A record is a value, as a script expects of what describes a member of an archive: every field
// is read when it is made, so that it outlives its archive, compares and hashes by what it says,
// and copies and pickles.
#include "python/record.h"

#include <structmember.h>

#include <cstddef>
#include <new>

namespace {

// What the interpreter reads directly: a plain layout, so that its members can be named by offset.
struct ListedFields {
    // Must stay first: the interpreter's PyObject* and a ListedFields* have to be the same
    // address.
    PyObject_HEAD
    int32_t index;
    int32_t id;
    int32_t offset;
    long long length;
};

// The rest, made in place once the interpreter has allocated the object and undone in Dealloc.
struct RecordObject : ListedFields {
    prx::TypeBytes type;
    prx::Record header;   // its own header's fields, when it could be read
    PyObject* failure;    // else the prx.Error reading it raised, which its fields raise again
};

// Null until AddRecordType runs, which must come before any call of MakeRecord or IndexOfRecord.
PyTypeObject* gRecordType = nullptr;

RecordObject* Self(PyObject* object) { return static_cast<RecordObject*>(reinterpret_cast<ListedFields*>(object)); }
py::handle Object(RecordObject* self) { return reinterpret_cast<PyObject*>(static_cast<ListedFields*>(self)); }

// The body of a slot, which the interpreter calls with no C++ around it to catch: a failure
// becomes the interpreter's error, and the slot gives `failed`, the value that says so.
template <typename Value, typename Body>
Value Guarded(Body body, Value failed) {
    try {
        return body();
    } catch (py::error_already_set& error) {
        error.restore();
    } catch (py::builtin_exception& error) {
        error.set_error();
    } catch (const std::exception& error) {
        PyErr_SetString(PyExc_RuntimeError, error.what());
    }
    return failed;
}

// A slot that gives an object: null on a failure.
template <typename Body>
PyObject* Guarded(Body body) {
    return Guarded<PyObject*>([&] { return body().release().ptr(); }, nullptr);
}

const prx::Record& Header(RecordObject* self) {
    if (self->failure != nullptr) {
        // A copy each time: an exception raised gathers its traceback, and this one is kept.
        const py::object again = py::module_::import("copy").attr("copy")(py::handle(self->failure));
        PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(again.ptr())), again.ptr());
        throw py::error_already_set();
    }
    return self->header;
}

py::bytes Bytes(const void* bytes, size_t length) { return py::bytes(static_cast<const char*>(bytes), length); }

// What its own header gives, as pickle keeps it: the fields, or the failure to read them.
py::object HeaderValue(RecordObject* self) {
    if (self->failure != nullptr) {
        return py::reinterpret_borrow<py::object>(self->failure);
    }
    const prx::Record& r = self->header;
    return py::make_tuple(Bytes(r.recordType.data(), 4), r.recordID, r.flags, Bytes(r.reserved.data(), r.reserved.size()),
                          r.agrees);
}

// Every field, for comparing, hashing and pickling: two records are equal when they say the same.
py::tuple Fields(RecordObject* self) {
    const py::object header =
        self->failure != nullptr ? py::object(py::str(py::handle(self->failure))) : HeaderValue(self);
    return py::make_tuple(self->index, Bytes(self->type.data(), 4), self->id, self->offset, self->length, header);
}

void Dealloc(PyObject* object) {
    PyTypeObject* type = Py_TYPE(object);
    RecordObject* self = Self(object);
    Py_XDECREF(self->failure);
    self->header.~Record();
    type->tp_free(object);
    Py_DECREF(type);
}

// Uses listed fields alone, so printing a record reads no file and works once the archive is
// closed: prx.Record(index=1, type='XPK', id=600, length=40).
PyObject* Repr(PyObject* object) {
    return Guarded([&] {
        RecordObject* self = Self(object);
        return py::str("prx.Record(index={}, type={!r}, id={}, length={})")
            .format(self->index, TypeString(self->type), self->id, self->length);
    });
}

PyObject* Compare(PyObject* a, PyObject* b, int operation) {
    // The interpreter passes a Record as `a`, so `b` alone is checked. NotImplemented makes < a
    // TypeError and lets == with another type come out False.
    if (Py_TYPE(b) != gRecordType || (operation != Py_EQ && operation != Py_NE)) {
        Py_RETURN_NOTIMPLEMENTED;
    }
    return Guarded([&] {
        const bool equal = Fields(Self(a)).equal(Fields(Self(b)));
        return py::bool_(operation == Py_EQ ? equal : !equal);
    });
}

Py_hash_t Hash(PyObject* object) {
    return Guarded<Py_hash_t>([&] { return py::hash(Fields(Self(object))); }, -1);
}

// Runs `field` inside Guarded, so that a header that cannot be read raises in the script that
// asked for the attribute.
template <typename Field>
PyObject* Get(PyObject* object, Field field) {
    return Guarded([&] { return py::object(field(Self(object))); });
}

PyGetSetDef kComputed[] = {
    {"type", [](PyObject* o, void*) { return Get(o, [](RecordObject* r) { return TypeString(r->type); }); }, nullptr,
     "The type as listed, one character a byte up to its first zero byte (\"LVS\").", nullptr},
    {"type_bytes", [](PyObject* o, void*) { return Get(o, [](RecordObject* r) { return Bytes(r->type.data(), 4); }); },
     nullptr, "The type's four bytes as stored.", nullptr},
    {"record_type",
     [](PyObject* o, void*) { return Get(o, [](RecordObject* r) { return Bytes(Header(r).recordType.data(), 4); }); },
     nullptr, "The type the record's own header gives, as type_bytes.", nullptr},
    {"record_id", [](PyObject* o, void*) { return Get(o, [](RecordObject* r) { return py::int_(Header(r).recordID); }); },
     nullptr, "The ID the record's own header gives.", nullptr},
    {"flags", [](PyObject* o, void*) { return Get(o, [](RecordObject* r) { return py::int_(Header(r).flags); }); },
     nullptr, "The flags the record's own header gives.", nullptr},
    {"reserved",
     [](PyObject* o, void*) {
         return Get(o, [](RecordObject* r) { return Bytes(Header(r).reserved.data(), Header(r).reserved.size()); });
     },
     nullptr, "The 12 reserved bytes of the record's own header.", nullptr},
    {"agrees", [](PyObject* o, void*) { return Get(o, [](RecordObject* r) { return py::bool_(Header(r).agrees); }); },
     nullptr, "The record's own header gives the type, ID and size its table entry lists.", nullptr},
    {"file_name",
     [](PyObject* o, void*) {
         return Get(o, [](RecordObject* r) { return PathText(prx::ExtractedFileName(EntryOfRecord(Object(r)))); });
     },
     nullptr, "The name `prx extract` gives its file (\"001-0258.xpk\").", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyObject* Reduce(PyObject* object, PyObject*) {
    return Guarded([&] {
        RecordObject* self = Self(object);
        const py::object make = py::module_::import("prx").attr("_record");
        return py::object(py::make_tuple(make, py::make_tuple(self->index, Bytes(self->type.data(), 4), self->id,
                                                              self->offset, self->length, HeaderValue(self))));
    });
}

// A value never changes: a copy is the record itself.
PyObject* Same(PyObject* object, PyObject*) {
    Py_INCREF(object);
    return object;
}

PyMethodDef kMethods[] = {
    {"__reduce__", Reduce, METH_NOARGS, nullptr},
    {"__copy__", Same, METH_NOARGS, nullptr},
    {"__deepcopy__", Same, METH_O, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

// The type codes must match the C++ fields' widths: T_INT for int32_t, T_LONGLONG for long long.
// Changing a field means changing its row.
PyMemberDef kListed[] = {
    {"index", T_INT, offsetof(ListedFields, index), READONLY,
     "1 for the first resource, as `prx list --json` counts (a[0].index is 1)."},
    {"id", T_INT, offsetof(ListedFields, id), READONLY, "The ID as listed: the record's ID plus its flags."},
    {"offset", T_INT, offsetof(ListedFields, offset), READONLY,
     "Where the table says its data lies, as `prx list` shows it."},
    {"length", T_LONGLONG, offsetof(ListedFields, length), READONLY, "Bytes of data, as listed."},
    {nullptr, 0, 0, 0, nullptr},
};

const char kDoc[] = R"(One resource of an archive, as its table lists it and its own header gives it.

A value, read whole when the archive gives it: it stays usable once the archive is closed,
compares and hashes by its fields, copies and pickles.
index, type, type_bytes, id, offset, length: as the table lists it.
record_type, record_id, flags, reserved, agrees: as its own header gives it (prx.Error when it
could not be read).
file_name: the name `prx extract` gives its file.)";

PyObject* Allocate() {
    PyObject* object = gRecordType->tp_alloc(gRecordType, 0);
    if (object == nullptr) {
        throw py::error_already_set();
    }
    RecordObject* self = Self(object);
    new (&self->type) prx::TypeBytes{};
    new (&self->header) prx::Record();
    self->failure = nullptr;
    return object;
}

// What pickle calls to make a record again from what Reduce kept.
py::object Remake(int32_t index, const py::bytes& type, int32_t id, int32_t offset, long long length,
                  const py::object& header) {
    const py::object made = py::reinterpret_steal<py::object>(Allocate());
    RecordObject* self = Self(made.ptr());
    const std::string code = type.cast<std::string>();
    if (code.size() != 4) {
        throw py::value_error("a record's type_bytes are four bytes");
    }
    std::copy(code.begin(), code.end(), self->type.begin());
    self->index = index;
    self->id = id;
    self->offset = offset;
    self->length = length;
    if (py::isinstance<py::tuple>(header)) {
        const py::tuple fields = header;
        const std::string recordType = fields[0].cast<std::string>(), reserved = fields[3].cast<std::string>();
        if (fields.size() != 5 || recordType.size() != 4 || reserved.size() != self->header.reserved.size()) {
            throw py::value_error("not the header of a prx.Record");
        }
        std::copy(recordType.begin(), recordType.end(), self->header.recordType.begin());
        self->header.recordID = fields[1].cast<int32_t>();
        self->header.flags = fields[2].cast<int32_t>();
        std::copy(reserved.begin(), reserved.end(), self->header.reserved.begin());
        self->header.agrees = fields[4].cast<bool>();
    } else {
        self->failure = header.inc_ref().ptr();
    }
    return made;
}

}  // namespace

void AddRecordType(py::module_& module) {
    PyType_Slot slots[] = {
        {Py_tp_dealloc, reinterpret_cast<void*>(Dealloc)},
        {Py_tp_repr, reinterpret_cast<void*>(Repr)},
        {Py_tp_richcompare, reinterpret_cast<void*>(Compare)},
        {Py_tp_hash, reinterpret_cast<void*>(Hash)},
        {Py_tp_members, kListed},
        {Py_tp_getset, kComputed},
        {Py_tp_methods, kMethods},
        {Py_tp_doc, const_cast<char*>(kDoc)},
        {0, nullptr},
    };
    PyType_Spec recordKind = {"prx.Record", sizeof(RecordObject), 0, Py_TPFLAGS_DEFAULT, slots};
    PyObject* type = PyType_FromSpec(&recordKind);
    if (type == nullptr) {
        throw py::error_already_set();
    }
    gRecordType = reinterpret_cast<PyTypeObject*>(type);
    gRecordType->tp_new = nullptr;  // records come from archives only
    module.add_object("Record", py::reinterpret_steal<py::object>(type));
    module.def("_record", &Remake);
}

py::object MakeRecord(const prx::Archive& archive, int32_t index) {
    const prx::Entry entry = Take(archive.EntryAt(index));
    const py::object made = py::reinterpret_steal<py::object>(Allocate());
    RecordObject* self = Self(made.ptr());
    self->index = entry.index;
    self->id = entry.id;
    self->offset = entry.offset;
    self->length = entry.length;
    self->type = entry.type;
    prx::Result<prx::Record> header = archive.At(index);
    if (header) {
        self->header = std::move(*header);
    } else {
        static_cast<prx::Entry&>(self->header) = entry;
        self->failure = ErrorObject(header.error()).release().ptr();
    }
    return made;
}

bool IsRecord(const py::handle& object) { return object.ptr() != nullptr && Py_TYPE(object.ptr()) == gRecordType; }

prx::Entry EntryOfRecord(const py::handle& record) {
    const RecordObject* self = Self(record.ptr());
    prx::Entry entry;
    entry.index = self->index;
    entry.type = self->type;
    entry.id = self->id;
    entry.offset = self->offset;
    entry.length = self->length;
    return entry;
}

int32_t IndexOfName(const py::handle& name, const prx::Archive& archive) {
    // The name's number is the resource's index: one lookup, whatever the archive's size.
    const std::string text = name.cast<std::string>();
    const size_t dash = text.find('-');
    int32_t index = 0;
    for (size_t at = 0; at < dash && dash != std::string::npos && at < 10; ++at) {
        if (text[at] < '0' || text[at] > '9' || index > 100000) {
            index = 0;
            break;
        }
        index = index * 10 + (text[at] - '0');
    }
    const prx::Result<prx::Entry> entry = index >= 1 ? archive.EntryAt(index) : prx::Result<prx::Entry>(prx::Error{});
    if (!entry || prx::ExtractedFileName(*entry) != text) {
        throw py::key_error("there is no resource named " + py::repr(name).cast<std::string>() +
                            " in the archive (names are those namelist() gives, such as '001-0258.xpk')");
    }
    return index;
}

int32_t IndexOfRecord(const py::handle& record, const prx::Archive& archive) {
    if (py::isinstance<py::str>(record)) {
        return IndexOfName(record, archive);
    }
    if (!IsRecord(record)) {
        throw py::type_error("give a prx.Record, such as a[0] or what find() gives (None: it found nothing), or its "
                             "file_name");
    }
    // A record names an entry by what the table lists: another open of the same archive, or a
    // record kept by pickle, names the same one.
    const prx::Entry named = EntryOfRecord(record);
    const prx::Result<prx::Entry> listed = archive.EntryAt(named.index);
    if (!listed || listed->type != named.type || listed->id != named.id || listed->offset != named.offset ||
        listed->length != named.length) {
        throw py::value_error("the record is not one of this archive: it lists resource " + std::to_string(named.index) +
                              " otherwise");
    }
    return named.index;
}
