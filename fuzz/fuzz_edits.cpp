// Every edit, on any record: the input chooses the command (add, replace, remove), the resource
// (--index, or -t and -i with IDs that differ in their high bits, in any notation), the data
// (megabytes now and then) and the archive. The tool's command, the library's streamed writer and
// read-edit-write by the rule must agree on every byte (tests/edit_oracle.h); an archive laid out
// as the writer lays it out comes back byte for byte.
// Input: command byte, 8 selection bytes, the data's length and fill, then the archive
// (fuzz/fuzz_input.h).
#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_support.h"

namespace {
std::string gFolder;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QuietStartup();
    gFolder = FolderOfThisProcess("edits");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    InputReader in(data, size);
    OracleEdit edit;
    edit.command = static_cast<OracleCommand>(in.Byte() % 3);
    SelectionInput selection = ReadSelection(in);
    if (edit.command == OracleCommand::Add && selection.bytes[0] % 3 == 0) {
        selection.bytes[0] = 1;  // add names its resource with -t and -i
    }
    const int64_t length = DecodeLength(in);
    edit.data = FillPattern(in.Byte(), length);
    const ArchiveInput archive = DecodeArchive(in);
    edit.selection = DecodeSelection(selection, archive.bytes, false);

    const KeepSignalHandlers handlers;
    std::string problem = CompareEditWays(archive.bytes, archive.present, edit, gFolder);
    if (problem.empty() && archive.present) {
        problem = archive.canonical ? CheckCanonicalArchive(archive.bytes) : CheckRebuildInvariant(archive.bytes);
    }
    if (!problem.empty()) {
        Finding(problem);
    }
    return 0;
}
