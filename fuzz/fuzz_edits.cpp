// Every edit, on any record: the input chooses the command (add, replace, remove), the resource
// (--index, or -t and -i with IDs that differ in their high bits, in any notation), the data
// (megabytes now and then) and the archive. The tool's command, the library's streamed writer and
// read-edit-write by the rule must agree on every byte (tests/edit_oracle.h); an archive laid out
// as the writer lays it out comes back byte for byte.
// A command byte of 0x80 or more is followed by one or two more edits, all made in one edit of the
// library's as a script makes them, which must agree with the same edits one after another.
// Input: command byte, 8 selection bytes, the data's length and fill (each edit), then the archive
// (fuzz/fuzz_input.h).
#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_support.h"

namespace {

std::string gFolder;


extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QuietStartup();
    gFolder = FolderOfThisProcess("edits", FilesKept::InMemory);
    return 0;
}

// One edit as the input describes it: its command, selection, and data (megabytes now and then).
struct EditInput {
    OracleCommand command;
    SelectionInput selection;
    std::vector<uint8_t> data;
};

EditInput ReadEdit(InputReader& in, uint8_t command) {
    EditInput edit{static_cast<OracleCommand>(command % 3), ReadSelection(in), {}};
    if (edit.command == OracleCommand::Add && edit.selection.bytes[0] % 3 == 0) {
        edit.selection.bytes[0] = 1;  // add names its resource with -t and -i
    }
    const int64_t length = DecodeLength(in);
    edit.data = FillPattern(in.Byte(), length);
    return edit;
}

OracleEdit Decoded(const EditInput& input, const std::vector<uint8_t>& archive) {
    OracleEdit edit;
    edit.command = input.command;
    edit.selection = DecodeSelection(input.selection, archive, false);
    edit.data = input.data;
    return edit;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const ForgetFilesAtTheEnd forget;
    InputReader in(data, size);
    const uint8_t command = in.Byte();
    std::vector<EditInput> inputs{ReadEdit(in, command)};
    // A command byte of 0x80 or more: one or two more edits follow, made with the first in one
    // edit of the library's, as a script makes several.
    if (command & 0x80) {
        const int more = 1 + ((command >> 4) & 1);
        for (int step = 0; step < more; ++step) {
            inputs.push_back(ReadEdit(in, in.Byte()));
        }
    }
    const ArchiveInput archive = DecodeArchive(in);

    const KeepSignalHandlers handlers;
    std::string problem;
    if (inputs.size() == 1) {
        problem = CompareEditWays(archive.bytes, archive.present, Decoded(inputs[0], archive.bytes), gFolder);
    } else {
        std::vector<OracleEdit> edits;
        for (const EditInput& input : inputs) {
            edits.push_back(Decoded(input, archive.bytes));
        }
        problem = CompareStepByStep(archive.bytes, archive.present, edits, gFolder);
    }
    if (problem.empty() && archive.present) {
        problem = archive.canonical ? CheckCanonicalArchive(archive.bytes) : CheckRebuildInvariant(archive.bytes);
    }
    if (!problem.empty()) {
        Finding(problem);
    }
    return 0;
}
