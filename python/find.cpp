// prx.find and prx.diff_folders: the library's search across archives and folders
// (prx/search.h) and its pairing of two folders' archives (prx/game_folders.h), for the Python
// part of the package, which walks them lazily and warns of what the tool tells on standard error.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <optional>
#include <string>
#include <vector>

#include "prx/game_folders.h"
#include "prx/search.h"
#include "python/find.h"
#include "python/values.h"

namespace {

// What a script asked prx.find for, checked once, before anything is searched.
class Finder {
public:
    Finder(const py::object& type, const py::object& id, const py::object& index, const py::object& name,
           const py::object& data) {
        request_.selection = SelectionOf(type, id, index, name, "");
        if (data.is_none()) {
            return;
        }
        if (py::isinstance<py::str>(data)) {
            // A text is looked for as the tool's --data looks for it: its bytes in UTF-8.
            request_.data = data.cast<std::string>();
        } else {
            Py_buffer view;
            if (PyObject_GetBuffer(data.ptr(), &view, PyBUF_SIMPLE) != 0) {
                PyErr_Clear();
                throw py::type_error(std::string("data= is bytes or str, not ") + Py_TYPE(data.ptr())->tp_name);
            }
            request_.data = std::string(static_cast<const char*>(view.buf), static_cast<size_t>(view.len));
            PyBuffer_Release(&view);
        }
        if (request_.data->empty()) {
            throw py::value_error("data= needs at least one byte to look for");
        }
    }

    // The archives a path names, as paths, and the texts of the folders that could not be read.
    py::tuple Archives(const py::object& path) const {
        prx::FolderArchives named;
        {
            const std::string hostPath = PathOf(path);
            py::gil_scoped_release unlocked;
            named = prx::ArchivesNamed({hostPath});
        }
        py::list archives, troubles;
        for (const prx::FolderArchive& archive : named.archives) archives.append(PathText(archive.path));
        for (const prx::Error& error : named.unreadable) troubles.append(ErrorObject(error));
        return py::make_tuple(archives, troubles);
    }

    // What one archive holds of it: (archive, index, type, type_bytes, id, length, file_name,
    // offset) for each, and the failure (a prx.Error) that ended its search, or None.
    py::tuple Search(const py::object& path) const {
        const std::string hostPath = PathOf(path);
        std::vector<prx::Hit> hits;
        std::optional<prx::Error> trouble;
        {
            py::gil_scoped_release unlocked;
            const prx::Result<prx::Archive> archive = prx::Archive::Open(hostPath);
            if (!archive) {
                trouble = archive.error();
            } else if (prx::Status found = prx::FindInArchive(*archive, request_, [&](const prx::Hit& hit) {
                           hits.push_back(hit);
                           return true;
                       });
                       !found) {
                trouble = found.error();
            }
        }
        py::list values;
        const py::object shownPath = path;
        for (const prx::Hit& hit : hits) {
            values.append(py::make_tuple(shownPath, hit.entry.index, TypeString(hit.entry.type),
                                         py::bytes(reinterpret_cast<const char*>(hit.entry.type.data()), 4), hit.entry.id,
                                         hit.entry.length, hit.fileName,
                                         hit.offset ? py::object(py::int_(*hit.offset)) : py::object(py::none())));
        }
        return py::make_tuple(values, trouble ? ErrorObject(*trouble) : py::object(py::none()));
    }

private:
    prx::FindRequest request_;
};

py::object NameOrNone(const std::optional<prx::FolderArchive>& archive, bool path) {
    if (!archive) return py::none();
    return PathText(path ? archive->path : archive->name);
}

// Two folders' archives paired: ((name, path in a or None, path in b or None), ...), the folders
// that could not be read (prx.Error), and the lines telling of names the game takes for one.
py::tuple PairFolders(const py::object& givenA, const py::object& givenB) {
    const std::string a = PathOf(givenA), b = PathOf(givenB);
    for (const std::string* folder : {&a, &b}) {
        if (!prx::IsFolder(*folder)) {
            Raise(prx::Error{*folder, "cannot compare", "not a folder"});
        }
    }
    prx::FolderArchives inA, inB;
    prx::FolderPairing pairing;
    {
        py::gil_scoped_release unlocked;
        inA = prx::ArchivesInFolder(a);
        inB = prx::ArchivesInFolder(b);
        pairing = prx::PairByGameName(inA.archives, inB.archives);
    }
    py::list pairs, troubles, notes;
    for (const prx::PairedArchive& pair : pairing.archives) {
        pairs.append(py::make_tuple(PathText(pair.a ? pair.a->name : pair.b->name), NameOrNone(pair.a, true),
                                    NameOrNone(pair.b, true)));
    }
    for (const prx::FolderArchives* side : {&inA, &inB}) {
        for (const prx::Error& error : side->unreadable) troubles.append(ErrorObject(error));
    }
    for (const std::vector<prx::FolderArchive>& shared : pairing.sharedNames) {
        for (size_t i = 1; i < shared.size(); ++i) {
            notes.append(PathText(shared[i].path + ": the game takes it for " + shared[0].path +
                                  ", whose name differs only in case"));
        }
    }
    return py::make_tuple(pairs, troubles, notes);
}

}  // namespace

void DefineFind(py::module_& m) {
    py::class_<Finder>(m, "_Finder")
        .def(py::init<const py::object&, const py::object&, const py::object&, const py::object&, const py::object&>())
        .def("archives", &Finder::Archives)
        .def("search", &Finder::Search);
    m.def("_pair_folders", &PairFolders);
}
