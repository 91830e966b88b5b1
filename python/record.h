// prx.Record: one record of an archive, a value made whole when the archive gives it.
#ifndef PYTHON_RECORD_H
#define PYTHON_RECORD_H

#include "python/values.h"

// Makes the type and adds it to the module as Record, with _record, which pickle calls to make
// one again.
void AddRecordType(py::module_& module);
// The record at `index` (1 for the first) of the archive: what its table lists and what its own
// header gives, both read now; a header that cannot be read is kept as the failure its fields
// raise. A wrong index raises prx.Error.
py::object MakeRecord(const prx::Archive& archive, int32_t index);
// The index of `record` in `archive`: a prx.Record whose entry is the one the archive lists at its
// index (of this open of the file or another); TypeError or ValueError otherwise.
int32_t IndexOfRecord(const py::handle& record, const prx::Archive& archive);
// The index of the resource whose extracted file name ("001-0258.xpk") is `name`; KeyError when
// none has it.
int32_t IndexOfName(const py::handle& name, const prx::Archive& archive);
// The table's entry a record names.
prx::Entry EntryOfRecord(const py::handle& record);
// Whether `object` is a prx.Record.
bool IsRecord(const py::handle& object);

#endif
