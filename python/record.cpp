// prx.Record is an object of the interpreter's own kind, not a bound C++ class: a walk makes one
// per record, and the fields the table lists are then read as plain members. Through a bound
// class every field read went through the module's call machinery, which made a walk reading four
// fields of 32,766 records take three times as long.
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
    // Shared with the archive object, so a record outlives a closing: the handle stays valid and
    // Open() then throws.
    ArchiveHandle archive;
    prx::TypeBytes type;
    // Empty until Header first fills it. A header read before the archive was closed still answers
    // afterwards.
    std::optional<prx::Record> header;
};

// Null until AddRecordType runs, which must come before any call of MakeRecord or IndexOfRecord.
PyTypeObject* gRecordType = nullptr;

// No check is made here: the caller must know that the object is a Record.
RecordObject* Self(PyObject* object) { return static_cast<RecordObject*>(reinterpret_cast<ListedFields*>(object)); }

// The body of a slot: a failure becomes the interpreter's error and a null result.
template <typename Body>
PyObject* Guarded(Body body) {
    // No C++ exception may pass through the interpreter's C frames. The two pybind11 kinds are
    // caught first because both also derive from std::exception, and the last clause would turn a
    // ValueError into a RuntimeError.
    try {
        // release() hands the reference to the interpreter; without it the result would be freed
        // on return.
        return body().release().ptr();
    } catch (py::error_already_set& error) {
        error.restore();
    } catch (py::builtin_exception& error) {
        error.set_error();
    } catch (const std::exception& error) {
        PyErr_SetString(PyExc_RuntimeError, error.what());
    }
    return nullptr;
}

// Reads the header on the first call and keeps it. When Take throws, the field stays empty, so the
// next call tries again. The reference lives as long as the record.
const prx::Record& Header(RecordObject* self) {
    if (!self->header) {
        self->header = Take(self->archive->Open().At(self->index));
    }
    return *self->header;
}

py::bytes Bytes(const void* bytes, size_t length) { return py::bytes(static_cast<const char*>(bytes), length); }

// Every field, for comparing and hashing: two records are equal when they say the same.
py::tuple Fields(RecordObject* self) {
    // Going through Header means that comparing or hashing may read the file, and fails on a
    // closed archive if the header was not read before.
    const prx::Record& r = Header(self);
    // The index is among the fields and the archive is not: equal records at index 1 and 2 differ,
    // while those at index 1 of two copies of an archive are equal.
    return py::make_tuple(r.index, Bytes(r.type.data(), 4), r.id, Bytes(r.recordType.data(), 4), r.recordID, r.flags,
                          Bytes(r.reserved.data(), r.reserved.size()), r.offset, r.length, r.agrees);
}

// Undoes MakeRecord. The members are destroyed before tp_free gives their memory back, and the
// type is fetched first because the object cannot be asked afterwards. An instance of a heap type
// holds a reference to it, which is dropped last.
void Dealloc(PyObject* object) {
    PyTypeObject* type = Py_TYPE(object);
    RecordObject* self = Self(object);
    self->archive.~ArchiveHandle();
    self->header.~optional();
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

// Hashes the tuple that Compare compares, so equal records have equal hashes; a field added to
// Fields counts in both.
Py_hash_t Hash(PyObject* object) {
    try {
        return py::hash(Fields(Self(object)));
    } catch (py::error_already_set& error) {
        error.restore();
        return -1;
    }
}

// Runs `field` inside Guarded, so that a header that cannot be read raises in the script that
// asked for the attribute.
template <typename Field>
PyObject* Get(PyObject* object, Field field) {
    return Guarded([&] { return py::object(field(Self(object))); });
}

// "type" and "type_bytes" come from the table's entry, the others through Header. A null setter
// makes the attribute read-only, and the all-null row ends the table. The type keeps pointing into
// this array, so it must be static.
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
         // Whichever Header call runs second finds the header kept by the first and reads nothing.
         return Get(o, [](RecordObject* r) { return Bytes(Header(r).reserved.data(), Header(r).reserved.size()); });
     },
     nullptr, "The 12 reserved bytes of the record's own header.", nullptr},
    {"agrees", [](PyObject* o, void*) { return Get(o, [](RecordObject* r) { return py::bool_(Header(r).agrees); }); },
     nullptr, "The record's own header gives the type, ID and size its table entry lists.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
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

index, type, type_bytes, id, offset, length: as the table lists it, known at once.
record_type, record_id, flags, reserved, agrees: as its own header gives it, read when first asked
for (prx.Error when it cannot be read; ValueError once the archive is closed).)";

}  // namespace

void AddRecordType(py::module_& module) {
    // PyType_FromSpec reads this list during the call, so it may be local, unlike the tables it
    // points to.
    PyType_Slot slots[] = {
        {Py_tp_dealloc, reinterpret_cast<void*>(Dealloc)},
        {Py_tp_repr, reinterpret_cast<void*>(Repr)},
        {Py_tp_richcompare, reinterpret_cast<void*>(Compare)},
        {Py_tp_hash, reinterpret_cast<void*>(Hash)},
        {Py_tp_members, kListed},
        {Py_tp_getset, kComputed},
        {Py_tp_doc, const_cast<char*>(kDoc)},
        {0, nullptr},
    };
    // The size covers the C++ members too. Without Py_TPFLAGS_BASETYPE scripts cannot subclass
    // Record, which is why comparing Py_TYPE exactly is enough elsewhere.
    PyType_Spec recordKind = {"prx.Record", sizeof(RecordObject), 0, Py_TPFLAGS_DEFAULT, slots};
    PyObject* type = PyType_FromSpec(&recordKind);
    if (type == nullptr) {
        throw py::error_already_set();
    }
    gRecordType = reinterpret_cast<PyTypeObject*>(type);
    // Cleared after PyType_FromSpec, which lets the type inherit object's tp_new. A Record made by
    // a script would hold members that were never constructed, and Dealloc would destroy them.
    gRecordType->tp_new = nullptr;  // records come from archives only
    // The module takes over the one reference; gRecordType counts none of its own.
    module.add_object("Record", py::reinterpret_steal<py::object>(type));
}

py::object MakeRecord(const ArchiveHandle& archive, const prx::Entry& entry) {
    // Gives zeroed memory in which no constructor has run.
    PyObject* object = gRecordType->tp_alloc(gRecordType, 0);
    if (object == nullptr) {
        throw py::error_already_set();
    }
    RecordObject* self = Self(object);
    self->index = entry.index;
    self->id = entry.id;
    self->offset = entry.offset;
    self->length = entry.length;
    // Placement new, because assigning would treat raw memory as a live object. Each member that
    // Dealloc destroys must be constructed here.
    new (&self->archive) ArchiveHandle(archive);
    new (&self->type) prx::TypeBytes(entry.type);
    new (&self->header) std::optional<prx::Record>();
    return py::reinterpret_steal<py::object>(object);
}

int32_t IndexOfRecord(const py::handle& record, const ArchiveHandle& archive) {
    // The null test comes first because Py_TYPE reads through the pointer.
    if (record.ptr() == nullptr || Py_TYPE(record.ptr()) != gRecordType) {
        throw py::type_error("give a prx.Record, such as a[0] or what find() gives (None: it found nothing)");
    }
    RecordObject* self = Self(record.ptr());
    // Compares the shared objects, not the files: a record from a second opening of the same file
    // is refused.
    if (self->archive != archive) {
        throw py::value_error("the record is one of another archive");
    }
    return self->index;
}
