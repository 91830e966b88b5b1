"""PRX resource archives: open, walk, read, extract, verify, edit and write them.

    import prx
    with prx.open("Levels.PRX") as a:            # prx.Archive: len(a), a[i], iteration
        for r in a:                              # prx.Record
            print(r.index, r.type, r.id, r.length)
        data = a.read(a.find(type="LVS", id=18010))
        a.extract(r, "out/level.lvs")
        problems = a.verify()                    # [] when the archive is consistent
    prx.identify("level.lvs")                    # "LVS", or None
    with prx.edit("Levels.PRX") as e:            # written once, when the block ends
        e.replace(type="LVS", id=18010, path="my.lvs")
    prx.write("New.PRX", [("LVS", 5, b"...")])
    prx.unpack("Levels.PRX", "lv"); prx.pack("lv", "Levels2.PRX")

Every failure raises prx.Error, an OSError whose filename names the file concerned. Resources are
chosen as the prx tool chooses them; files are written as the prx tool writes them, beside their
place, taking it only once whole.
"""

__all__ = ["Archive", "Edit", "Error", "Problem", "Record", "edit", "identify", "open", "pack", "unpack", "write"]


class Error(OSError):
    """A failure of prx: `filename` names the file concerned, `what` says what failed there and
    `reason` why (the system's words, or prx's own; may be empty). `errno` is the system's error
    number when it gave the reason, else None."""

    def __init__(self, filename, what, reason="", errno=None):
        super().__init__(errno, reason or what, filename)
        self.what = what
        self.reason = reason

    def __str__(self):
        return f"{self.filename}: {self.what}" + (f": {self.reason}" if self.reason else "")

    def __reduce__(self):
        return (type(self), (self.filename, self.what, self.reason, self.errno))


from ._prx import Archive, Edit, Problem, Record, edit, identify, open, pack, unpack, write  # noqa: E402

for _type in (Archive, Edit, Problem, Record):
    _type.__module__ = __name__
del _type
