"""PRX resource archives: open, walk, read, extract, verify, edit and write them."""

import io
import os
from types import TracebackType
import builtins
from _typeshed import WriteableBuffer
from typing import IO, Iterable, Iterator, List, NamedTuple, Optional, Tuple, Type, Union, overload

_Path = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]
_TypeCode = Union[str, bytes]
_Data = Union[bytes, bytearray, memoryview]
_Member = Union["Record", str]
_NewRecord = Union[Tuple[_TypeCode, int, Union[_Data, "os.PathLike[str]"]],
                   Tuple[_TypeCode, int, Union[_Data, "os.PathLike[str]"], int]]

class Error(OSError):
    """A failure of prx: filename names the file concerned, what says what failed there, reason why.

    One the system gave the reason for is also the built-in subclass open() raises for its errno
    (FileNotFoundError, IsADirectoryError, NotADirectoryError, PermissionError, FileExistsError, ...)."""
    what: str
    reason: str
    def __init__(self, filename: str, what: str, reason: str = ..., errno: Optional[int] = ...) -> None: ...

# The classes an error number makes of prx.Error: both it and the built-in class open() raises.
class BlockingIOError(Error, builtins.BlockingIOError): ...
class ChildProcessError(Error, builtins.ChildProcessError): ...
class ConnectionError(Error, builtins.ConnectionError): ...
class BrokenPipeError(Error, builtins.BrokenPipeError): ...
class ConnectionAbortedError(Error, builtins.ConnectionAbortedError): ...
class ConnectionRefusedError(Error, builtins.ConnectionRefusedError): ...
class ConnectionResetError(Error, builtins.ConnectionResetError): ...
class FileExistsError(Error, builtins.FileExistsError): ...
class FileNotFoundError(Error, builtins.FileNotFoundError): ...
class InterruptedError(Error, builtins.InterruptedError): ...
class IsADirectoryError(Error, builtins.IsADirectoryError): ...
class NotADirectoryError(Error, builtins.NotADirectoryError): ...
class PermissionError(Error, builtins.PermissionError): ...
class ProcessLookupError(Error, builtins.ProcessLookupError): ...
class TimeoutError(Error, builtins.TimeoutError): ...

class Record:
    """One resource of an archive, as its table lists it and its own header gives it.

    A value: read whole when made, usable after its archive is closed, compared and hashed by its
    fields, copied and pickled."""
    @property
    def index(self) -> int:
        """1 for the first resource, as `prx list --json` counts."""
    @property
    def type(self) -> str:
        """The type as listed, one character a byte up to its first zero byte ("LVS")."""
    @property
    def type_bytes(self) -> bytes:
        """The type's four bytes as stored."""
    @property
    def id(self) -> int:
        """The ID as listed: the record's ID plus its flags."""
    @property
    def offset(self) -> int:
        """Where the table says its data lies, as `prx list` shows it."""
    @property
    def length(self) -> int:
        """Bytes of data."""
    @property
    def record_type(self) -> bytes:
        """The type the record's own header gives (read when first asked for)."""
    @property
    def record_id(self) -> int:
        """The ID the record's own header gives."""
    @property
    def flags(self) -> int:
        """The flags the record's own header gives."""
    @property
    def reserved(self) -> bytes:
        """The 12 reserved bytes of the record's header."""
    @property
    def agrees(self) -> bool:
        """The record's header gives the type, ID and size its table entry lists."""
    @property
    def file_name(self) -> str:
        """The name `prx extract` gives its file ("001-0258.xpk")."""
    def __eq__(self, other: object) -> bool: ...
    def __hash__(self) -> int: ...

class Problem:
    """One thing verify found."""
    @property
    def kind(self) -> str:
        """The rule, in a word or two: "counts", "overlap", "type", "size", ..."""
    @property
    def index(self) -> Optional[int]:
        """The resource concerned (1 for the first), or None for the archive as a whole."""
    @property
    def text(self) -> str:
        """The line `prx verify` prints for it."""

class Archive:
    """An archive open for reading: len(a), a[i], iteration over its Records; members by name too."""
    @property
    def path(self) -> str:
        """The archive's path as it was opened (a file object's name)."""
    @property
    def closed(self) -> bool:
        """Whether close() was called or the with block left."""
    def __len__(self) -> int: ...
    @overload
    def __getitem__(self, i: int) -> Record: ...
    @overload
    def __getitem__(self, i: slice) -> List[Record]: ...
    def __iter__(self) -> Iterator[Record]: ...
    def __contains__(self, member: object) -> bool:
        """A file name: whether a resource has it; a Record: whether it is one of the archive's."""
    def __enter__(self) -> "Archive": ...
    def __exit__(self, type: Optional[Type[BaseException]], value: Optional[BaseException],
                 traceback: Optional[TracebackType]) -> None: ...
    def close(self) -> None: ...
    def find(self, type: Optional[_TypeCode] = ..., id: Optional[int] = ..., *, index: Optional[int] = ...,
             name: Optional[str] = ..., prefix: str = ...) -> Optional[Record]:
        """The first Record chosen as the prx tool chooses, or None when none is."""
    def select(self, type: Optional[_TypeCode] = ..., id: Optional[int] = ..., *, index: Optional[int] = ...,
               name: Optional[str] = ..., prefix: str = ...) -> List[Record]:
        """Every Record chosen by the rule of find(), in archive order."""
    def namelist(self) -> List[str]:
        """Every resource's file name, in order, as `prx extract` names it ("001-0258.xpk")."""
    def getinfo(self, name: str) -> Record:
        """The Record of that file name; KeyError when there is none."""
    def read(self, member: _Member) -> bytes:
        """A member's data (a Record, or its file name)."""
    def open(self, member: _Member) -> "RecordFile":
        """A binary file object reading a member's data as asked for, never held whole."""
    def extract(self, member: _Member, path: Optional[_Path] = ...) -> str:
        """Writes a member into the folder `path` (the current one when None) under its file name; the path written."""
    def extractall(self, path: Optional[_Path] = ..., members: Optional[Iterable[_Member]] = ...) -> None:
        """Writes every member (or those given) into the folder `path`, as extract() does."""
    def extract_file(self, member: _Member, file: _Path) -> None:
        """Writes a member's data as the file `file`, which takes its place only once whole."""
    def verify(self, strict: bool = ...) -> List[Problem]:
        """Every inconsistency (with strict=True, every departure from the writer's layout too).

        A read the system fails raises prx.Error."""

class RecordFile(io.RawIOBase):
    """One record's data as a binary file open for reading: read, readinto, seek, tell, with."""
    name: str
    def read(self, size: Optional[int] = ...) -> bytes: ...
    def readall(self) -> bytes: ...
    def readinto(self, buffer: WriteableBuffer) -> int: ...
    def seek(self, offset: int, whence: int = ...) -> int: ...
    def tell(self) -> int: ...

class Edit:
    """Changes to one archive, written once when the with block ends without an exception.

    Without a with block: commit() or close() writes, discard() gives up; an edit dropped without
    any of them writes nothing and warns (ResourceWarning). An edit without a change writes nothing."""
    @property
    def closed(self) -> bool:
        """The edit is over: written, or given up."""
    def commit(self) -> None:
        """Writes the archive as edited (nothing when nothing changed); Ctrl-C meanwhile leaves it as it was."""
    def close(self) -> None:
        """Writes the archive as edited, as commit() does and zipfile's close() does; nothing once over."""
    def discard(self) -> None:
        """Gives the edit up: nothing is written."""
    def __enter__(self) -> "Edit": ...
    def __exit__(self, type: Optional[Type[BaseException]], value: Optional[BaseException],
                 traceback: Optional[TracebackType]) -> bool: ...
    def __len__(self) -> int: ...
    def add(self, type: _TypeCode, id: int, *, data: Optional[_Data] = ..., path: Optional[_Path] = ...,
            flags: int = ..., duplicate: bool = ...) -> None:
        """Adds a resource after the last; a type and ID find() already chooses is refused unless duplicate=True."""
    def replace(self, type: Optional[_TypeCode] = ..., id: Optional[int] = ..., *, index: Optional[int] = ...,
                name: Optional[str] = ..., data: Optional[_Data] = ..., path: Optional[_Path] = ...,
                add: bool = ...) -> None:
        """Gives the first resource chosen this data, keeping its type, ID, flags, reserved bytes and place.

        With add=True, a type and ID that choose nothing is added instead."""
    def remove(self, type: Optional[_TypeCode] = ..., id: Optional[int] = ..., *, index: Optional[int] = ...,
               name: Optional[str] = ...) -> None:
        """Removes the first resource chosen."""

class Change(NamedTuple):
    """One difference prx.diff found, as `prx diff --json` tells it."""
    change: str              # "removed", "added", "changed" or "moved"
    what: Optional[str]      # for "changed": "data", "flags", "reserved" or "layout"
    before: Optional[Record]  # in the first archive
    after: Optional[Record]   # its pair in the second

def diff(a: Union[_Path, Archive], b: Union[_Path, Archive]) -> List[Change]:
    """What changed from archive a to archive b, as `prx diff` tells it, in its order."""

class Found(NamedTuple):
    """One resource prx.find found, once for each place a data search found its bytes."""
    archive: str
    index: int  # type: ignore[assignment]  # the field shadows tuple.index, as at run time
    type: str
    type_bytes: bytes
    id: int
    length: int
    file_name: str
    offset: Optional[int]

def find(paths: Union[_Path, Iterable[_Path]], type: Optional[_TypeCode] = ..., id: Optional[int] = ...,
         index: Optional[int] = ..., name: Optional[str] = ..., data: Optional[Union[_Data, str]] = ...) -> Iterator[Found]:
    """The resources of archives and game folders that the selection and data= choose, as prx find lists them."""

class ArchiveDiff(NamedTuple):
    """One archive of prx.diff_folders: its name, its path in each folder (None where absent), its changes."""
    name: str
    a: Optional[str]
    b: Optional[str]
    changes: Optional[List[Change]]

def diff_folders(a: _Path, b: _Path) -> List[ArchiveDiff]:
    """What changed from folder a to folder b, archive by archive, as prx diff of two folders tells it."""

def open(path: Union[_Path, IO[bytes]]) -> Archive:
    """Opens the archive at `path` (or in a readable, seekable binary file object) and reads its table of contents."""

def identify(path: _Path) -> Optional[str]:
    """The resource type of a plain file ("LVS"), or None when neither contents nor extension tell."""

def edit(path: _Path) -> Edit:
    """An edit of the archive at `path`, for a with block."""

def write(path: _Path, records: Iterable[_NewRecord]) -> None:
    """Writes a new archive of these (type, id, data[, flags]) records at `path`."""

def unpack(archive: _Path, folder: _Path, force: bool = ...) -> None:
    """Every resource as a file of its own in `folder`, with the manifest that packs them back."""

def pack(folder: _Path, archive: _Path) -> None:
    """Makes the archive from a folder as unpack leaves it; a file the manifest does not name is packed after, named as unpack names it, or refused."""
