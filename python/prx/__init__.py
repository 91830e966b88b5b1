"""PRX resource archives: open, walk, read, extract, verify, edit and write them.

    import prx
    with prx.open("Levels.PRX") as a:            # prx.Archive: len(a), a[i], iteration
        for r in a:                              # prx.Record
            print(r.index, r.type, r.id, r.length)
        data = a.read(a.find(type="LVS", id=18010))   # or a.read("002-465a.lvs")
        a.extract(r, "out")                      # out/001-0258.xpk, as zipfile extracts
        a.extractall("out")                      # or members=[...]
        problems = a.verify()                    # [] when the archive is consistent
    prx.identify("level.lvs")                    # "LVS", or None
    with prx.edit("Levels.PRX") as e:            # written once, when the block ends (or close())
        e.replace(type="LVS", id=18010, path="my.lvs")
    prx.write("New.PRX", [("LVS", 5, b"...")])
    prx.unpack("Levels.PRX", "lv"); prx.pack("lv", "Levels2.PRX")
    for f in prx.find(["game"], type="XPK", data=b"XPK"):   # across archives and game folders
        print(f.archive, f.index, f.file_name, f.offset)

Every failure raises prx.Error, an OSError whose filename names the file concerned; one the system
gave the reason for is also the built-in class open() raises (prx.FileNotFoundError is both). Resources are
chosen as the prx tool chooses them; files are written as the prx tool writes them, beside their
place, taking it only once whole.
"""

__all__ = ["Archive", "ArchiveDiff", "Change", "Edit", "Error", "Found", "Problem", "Record", "RecordFile", "diff",
           "diff_folders", "edit", "find", "identify", "open", "pack", "unpack", "write"]


class Error(OSError):
    """A failure of prx: `filename` names the file concerned, `what` says what failed there and
    `reason` why (the system's words, or prx's own; may be empty). `errno` is the system's error
    number when it gave the reason, else None.

    A failure the system gave the reason for is also the built-in subclass of OSError that
    open() would raise for it: `except FileNotFoundError` catches prx.open("missing.PRX")."""

    def __new__(cls, filename, what, reason="", errno=None):
        # OSError takes its fields in __new__ when a subclass has a __new__ of its own.
        return super().__new__(_kind(cls, errno), errno, reason or what, filename)

    def __init__(self, filename, what, reason="", errno=None):
        self.what = what
        self.reason = reason

    def __str__(self):
        # A file's name may hold any character: none reaches a terminal as a control character.
        text = f"{self.filename}: {self.what}" + (f": {self.reason}" if self.reason else "")
        return "".join(c if c.isprintable() or c == " " else repr(c)[1:-1] for c in text)

    def __reduce__(self):
        return (Error, (self.filename, self.what, self.reason, self.errno))


_kinds = {}


def _kind(cls, errno):
    """prx.Error, or for an error number the class that is both it and the built-in subclass
    open() raises for that number (FileNotFoundError, IsADirectoryError, PermissionError, ...)."""
    if cls is not Error or errno is None:
        return cls
    builtin = type(OSError(errno, ""))
    if builtin is OSError:
        return cls
    if builtin not in _kinds:
        _kinds[builtin] = type(builtin.__name__, (Error, builtin), {"__module__": __name__, "__qualname__": builtin.__name__,
                                                                    "__doc__": f"prx.Error that is a {builtin.__name__}."})
    return _kinds[builtin]


def _make_kinds():
    """One prx.Error class for each built-in subclass of OSError an error number gives, named as
    it is (prx.FileNotFoundError), so that it prints and pickles under a name the module has."""
    import errno as _errno
    for number in sorted(_errno.errorcode):
        builtin = type(OSError(number, ""))
        if builtin is not OSError and builtin not in _kinds:
            _kinds[builtin] = type(builtin.__name__, (Error, builtin), {
                "__module__": __name__, "__qualname__": builtin.__name__,
                "__doc__": f"prx.Error that is a {builtin.__name__}, as the system's reason makes it."})
            globals()[builtin.__name__] = _kinds[builtin]


_make_kinds()


from ._prx import Archive, Edit, Problem, Record, edit, identify, open, pack, unpack, write  # noqa: E402
from . import _prx  # noqa: E402
import io as _io  # noqa: E402
import os as _os  # noqa: E402
import warnings as _warnings  # noqa: E402
from typing import NamedTuple as _NamedTuple, Optional as _Optional  # noqa: E402


class RecordFile(_io.RawIOBase):
    """One record's data as a binary file open for reading: Archive.open(record) makes one.

    read(n), readinto(b), seek(offset, whence) and tell() as a file's; a with block closes it. The
    data is read from the archive as it is asked for, never held whole. It reads through its
    archive: once the archive is closed, so is it."""

    def __init__(self, archive, record):
        super().__init__()
        self._archive, self._index = archive, archive._opening(record)
        self._length, self._position = record.length, 0
        self.name = record.file_name

    @property
    def closed(self):
        """Whether it is closed: by close(), a with block, or its archive's closing."""
        return super().closed or self._archive.closed

    def _checkClosed(self):
        if self._archive.closed and not super().closed:
            raise ValueError("the archive is closed")
        super()._checkClosed()

    def readable(self):
        """True: it is read."""
        return True

    def seekable(self):
        """True: any position can be read."""
        return True

    def readinto(self, buffer):
        """Reads into a writable buffer as much of the data as fits, from the position; the count read."""
        self._checkClosed()
        with memoryview(buffer) as view, view.cast("B") as bytes_:
            read = self._archive._read_part(self._index, self._position, bytes_)
        self._position += read
        return read

    def read(self, size=-1):
        """Up to `size` bytes (all that is left when size is negative or None); b"" at the end."""
        self._checkClosed()
        rest = max(self._length - self._position, 0)
        data = self._archive._read_bytes(self._index, self._position, rest if size is None or size < 0 else min(size, rest))
        self._position += len(data)
        return data

    def readall(self):
        """The rest of the data, read at once, not in a file's small pieces."""
        return self.read()

    def seek(self, offset, whence=_io.SEEK_SET):
        """Moves the position (io.SEEK_SET, io.SEEK_CUR or io.SEEK_END) and gives it."""
        self._checkClosed()
        start = {_io.SEEK_SET: 0, _io.SEEK_CUR: self._position, _io.SEEK_END: self._length}.get(whence)
        if start is None:
            raise ValueError(f"whence is io.SEEK_SET, io.SEEK_CUR or io.SEEK_END, not {whence!r}")
        if start + offset < 0:
            raise ValueError(f"negative seek position {start + offset}")
        self._position = start + offset
        return self._position

    def tell(self):
        """The position in the data."""
        self._checkClosed()
        return self._position

    def __repr__(self):
        return f"<prx.RecordFile {self.name!r}{', closed' if self.closed else ''}>"


def _open_record(self, member):
    """A binary file object reading a member's data (prx.RecordFile): read(n), readinto, seek,
    tell, with. The member is a Record or its file_name, as namelist() gives it. The data is read
    as asked for, through the archive's read-ahead, never held whole. A record that disagrees with
    its entry fails as read() does."""
    return RecordFile(self, self.getinfo(member) if isinstance(member, str) else member)


def _namelist(self):
    """The file name of every resource, in order, as `prx extract` names its files
    ("001-0258.xpk"): what getinfo(), read(), open(), extract() and `in` take."""
    return [r.file_name for r in self]


def _getinfo(self, name):
    """The Record whose file_name is `name`; KeyError when the archive has none."""
    return self[self._index_of(name) - 1]


def _contains(self, member):
    """`name in archive`: whether a resource has that file_name; a Record: whether it is one of
    the archive's."""
    if isinstance(member, str):
        try:
            self._index_of(member)
        except KeyError:
            return False
        return True
    return any(member == r for r in self)


def _extract(self, member, path=None):
    """Writes a member (a Record, or its file_name) into the folder `path` (the current one when
    None; made when missing) under its file_name, as zipfile extracts into a folder, and returns
    the path written. extract_file() writes to a file you name instead.

    The file takes its place only once whole: a failure or Ctrl-C leaves no short file."""
    record = self.getinfo(member) if isinstance(member, str) else member
    folder = _os.getcwd() if path is None else _os.fspath(path)
    if isinstance(folder, bytes):
        folder = _os.fsdecode(folder)
    target = _os.path.join(folder, record.file_name)
    self.extract_file(record, target)
    return target


def _extractall(self, path=None, members=None):
    """Writes every member (or those of `members`: Records or file names) into the folder `path`
    (the current one when None), each under its file_name, as extract() does."""
    for member in (self if members is None else members):
        self.extract(member, path)


Archive.open = _open_record
Archive.namelist = _namelist
Archive.getinfo = _getinfo
Archive.__contains__ = _contains
Archive.extract = _extract
Archive.extractall = _extractall


class Change(_NamedTuple):
    """One difference prx.diff found, as `prx diff --json` tells it.

    change: "removed", "added", "changed" or "moved"
    what:   for "changed": "data", "flags", "reserved", or "layout" (bytes outside the
            resources); else None
    before: the Record in the first archive (None for "added" and "layout")
    after:  its pair in the second archive (None for "removed" and "layout")"""
    change: str
    what: _Optional[str]
    before: _Optional[Record]
    after: _Optional[Record]


def diff(a, b):
    """What changed from archive `a` to archive `b` (each a path or an open prx.Archive), as
    `prx diff` tells it and in its order: a list of prx.Change, [] when they are the same.

    Resources pair by the type and ID their records give, the n-th of a type and ID in one with
    the n-th in the other; data is compared in pieces, never held. A record that disagrees with its
    entry is warned of in the tool's words; one that cannot be read raises prx.Error."""
    return [Change(*change) for change in _prx._diff(a, b)]


class Found(_NamedTuple):
    """One resource prx.find found, once for each place a data search found its bytes, as
    `prx find --json` tells it.

    archive:    the archive's path
    index, type, type_bytes, id, length: as the table lists it (type_bytes: its four bytes)
    file_name:  the name `prx extract` gives its file
    offset:     where the bytes begin in its data, for a data search; else None"""
    archive: str
    index: int
    type: str
    type_bytes: bytes
    id: int
    length: int
    file_name: str
    offset: _Optional[int]


def find(paths, type=None, id=None, index=None, name=None, data=None):
    """The resources of the archives and folders named (a path, or several) that type=, id=,
    index= and name= choose as the tool's options do, and with data= (bytes, or a str looked for
    as its UTF-8) those whose data holds it: an iterator of prx.Found, as `prx find` lists them
    and in its order.

    A folder means its archives (*.prx in any case) and those of its Resource and Override
    folders. A selection reads the tables alone; a data search reads the data in large pieces,
    a match across two of them found all the same, and gives every place the bytes begin,
    overlapping ones too. An archive or folder that cannot be read is warned of in the tool's
    words (a UserWarning) and skipped, the others searched all the same. The arguments are
    checked at once; the archives are read as the iterator is walked."""
    finder = _prx._Finder(type, id, index, name, data)
    if isinstance(paths, (str, bytes)) or hasattr(paths, "__fspath__"):
        paths = [paths]
    return _found(finder, [_os.fspath(path) for path in paths])


def _found(finder, paths):
    for path in paths:
        archives, troubles = finder.archives(path)
        for trouble in troubles:
            _warnings.warn(str(trouble), stacklevel=2)
        for archive in archives:
            hits, trouble = finder.search(archive)
            for hit in hits:
                yield Found(*hit)
            if trouble is not None:
                _warnings.warn(str(trouble), stacklevel=2)


class ArchiveDiff(_NamedTuple):
    """One archive of prx.diff_folders, as `prx diff --json` of two folders tells it.

    name:    its name below the folder (A's where both have it), as "Resource/Levels.PRX"
    a, b:    its path in each folder; None in the folder that has no archive of that name
    changes: what prx.diff tells of the two ([] when they are the same); None when in one alone"""
    name: str
    a: _Optional[str]
    b: _Optional[str]
    changes: _Optional[list]


def diff_folders(a, b):
    """What changed from folder `a` to folder `b`, archive by archive, as `prx diff A B` of two
    folders tells it and in its order: a list of prx.ArchiveDiff.

    The folders' archives (*.prx in any case, in them and in their Resource and Override folders)
    pair by the names the game knows them by, which have no case. A pair that cannot be compared,
    and a folder that cannot be read, is warned of in the tool's words (a UserWarning) and left
    out; an archive whose name the game takes for another's in the same folder is warned of too."""
    pairs, troubles, notes = _prx._pair_folders(a, b)
    for trouble in troubles:
        _warnings.warn(str(trouble), stacklevel=2)
    for note in notes:
        _warnings.warn(note, stacklevel=2)
    found = []
    for name, path_a, path_b in pairs:
        if path_a is None or path_b is None:
            found.append(ArchiveDiff(name, path_a, path_b, None))
            continue
        try:
            changes = diff(path_a, path_b)
        except Error as failure:
            _warnings.warn(str(failure), stacklevel=2)
            continue
        found.append(ArchiveDiff(name, path_a, path_b, changes))
    return found


def _record(*fields):
    """A prx.Record again, from what pickle kept of it."""
    return _prx._record(*fields)

for _function, _name in ((_open_record, "open"), (_namelist, "namelist"), (_getinfo, "getinfo"),
                         (_contains, "__contains__"), (_extract, "extract"), (_extractall, "extractall")):
    _function.__name__, _function.__qualname__ = _name, f"Archive.{_name}"
del _function, _name
for _type in (Archive, Edit, Problem, Record):
    _type.__module__ = __name__
del _type
