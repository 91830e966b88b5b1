// prx.Record: one resource of an archive as a script sees it.
#ifndef PYTHON_RECORD_H
#define PYTHON_RECORD_H

#include "python/values.h"

// Makes the type and adds it to the module as Record.
void AddRecordType(py::module_& module);
// A new record of that archive, with what its table lists; its header is read when first asked for.
py::object MakeRecord(const ArchiveHandle& archive, const prx::Entry& entry);
// The index of `record`, a prx.Record of `archive`; TypeError or ValueError otherwise.
int32_t IndexOfRecord(const py::handle& record, const ArchiveHandle& archive);

#endif
