#include "tests/edit_oracle.h"

#include <cstdio>
#include <cstring>

#include "prx/archive_writer.h"
#include "prx/diagnostics.h"
#include "prx/prx.h"
#include "prx/record_cursor.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Outcome {
    bool ok = false;
    Bytes bytes;
    std::vector<std::string> lines;
};

FILE* FileOf(const Bytes& bytes) {
    FILE* file = std::tmpfile();
    if (file != nullptr && !bytes.empty()) {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fflush(file);
    }
    return file;
}

Bytes BytesOf(FILE* file) {
    std::fflush(file);
    Bytes bytes;
    std::rewind(file);
    uint8_t piece[4096];
    for (size_t read; (read = std::fread(piece, 1, sizeof piece, file)) > 0;) {
        bytes.insert(bytes.end(), piece, piece + read);
    }
    return bytes;
}

const uint8_t kNewData[] = {0x0B, 0x1C, 0x7E, 0xC3, 1, 2, 3};

// The resource an edit puts in: of the first resource's type and ID, or LVS 77 when added.
PRXResource* NewResource(const PRXResource* first) {
    PRXResource* resource = PRXAllocateResource(PRX_RESOURCE_HEADER_SIZE + sizeof kNewData);
    PRXSetType(resource->type, first != nullptr ? PRXTypeText(first->type).c_str() : "LVS");
    resource->id = first != nullptr ? first->id : 77;
    std::memcpy(PRXResourceData(resource), kNewData, sizeof kNewData);
    return resource;
}

Outcome ReadEditWrite(const Bytes& archive, OracleEdit edit) {
    Outcome outcome;
    const PRXDiagnosticSink sink;
    FILE* in = FileOf(archive);
    PRXResourceList list;
    outcome.ok = PRXReadFile(in, list);
    if (outcome.ok) {
        const bool hasFirst = !list.empty();
        if (edit == OracleEdit::RemoveFirst && hasFirst) {
            PRXReleaseResource(list.front());
            list.pop_front();
        } else if (edit == OracleEdit::ReplaceFirst && hasFirst) {
            PRXResource* replacement = NewResource(list.front());
            PRXReleaseResource(list.front());
            list.front() = replacement;
        } else if (edit == OracleEdit::Add) {
            list.push_back(NewResource(nullptr));
        }
        FILE* out = std::tmpfile();
        outcome.ok = PRXWriteFile(out, list);
        outcome.bytes = BytesOf(out);
        std::fclose(out);
    }
    PRXReleaseResourceList(list);
    std::fclose(in);
    outcome.lines = sink.lines();
    return outcome;
}

Outcome Streamed(const Bytes& archive, OracleEdit edit) {
    Outcome outcome;
    const PRXDiagnosticSink sink;
    FILE* in = FileOf(archive);
    PRXTOC toc;
    if (PRXReadTableOfContents(in, &toc)) {
        const PRXArchiveFile file(in);
        PRXRecordCursor cursor(file, toc);
        std::vector<PRXRecordSource> records;
        for (PRXRecord found; cursor.Next(found);) {
            PRXRecordSource record;
            record.header = found.header;
            record.stored = found.headerAsStored;
            record.position = found.headerAsStored ? found.position : found.dataPosition;
            records.push_back(record);
        }
        outcome.ok = !cursor.Failed();
        PRXResource* added = nullptr;
        if (outcome.ok) {
            const bool hasFirst = !records.empty();
            if (edit == OracleEdit::RemoveFirst && hasFirst) {
                records.erase(records.begin());
            } else if ((edit == OracleEdit::ReplaceFirst && hasFirst) || edit == OracleEdit::Add) {
                added = NewResource(edit == OracleEdit::Add ? nullptr : &records.front().header);
                PRXRecordSource record;
                PRXNewResourceHeader(&record.header, PRXTypeText(added->type).c_str(), added->id, sizeof kNewData);
                record.block = added;
                if (edit == OracleEdit::Add) {
                    records.push_back(record);
                } else {
                    records.front() = record;
                }
            }
            FILE* out = std::tmpfile();
            PRXWriteProblem problem;
            outcome.ok = PRXWriteRecords(out, records, &file, "in", problem);
            outcome.bytes = BytesOf(out);
            std::fclose(out);
        }
        PRXReleaseResource(added);
        PRXReleaseTOC(&toc);
    }
    std::fclose(in);
    outcome.lines = sink.lines();
    return outcome;
}

std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

}  // namespace

std::string CompareEditWays(const std::vector<uint8_t>& archive, OracleEdit edit) {
    const Outcome whole = ReadEditWrite(archive, edit);
    const Outcome streamed = Streamed(archive, edit);
    if (whole.ok != streamed.ok) {
        return std::string("read-edit-write ") + (whole.ok ? "succeeded" : "failed") + ", streamed " +
               (streamed.ok ? "succeeded" : "failed");
    }
    if (whole.lines != streamed.lines) {
        return "the library's lines differ:\n" + Lines(whole.lines) + "against\n" + Lines(streamed.lines);
    }
    if (whole.ok && whole.bytes != streamed.bytes) {
        return "the archives written differ (" + std::to_string(whole.bytes.size()) + " and " +
               std::to_string(streamed.bytes.size()) + " bytes)";
    }
    return "";
}

std::string CheckRebuildInvariant(const std::vector<uint8_t>& archive) {
    bool asWritten;
    {
        const PRXDiagnosticSink quiet;
        FILE* in = FileOf(archive);
        asWritten = PRXVerifyArchive(in) && PRXNoteLayoutDepartures(in) == 0;
        std::fclose(in);
    }
    if (!asWritten) {
        return "";
    }
    const Outcome whole = ReadEditWrite(archive, OracleEdit::None);
    if (!whole.ok || whole.bytes != archive) {
        return "read and written again, a verified archive does not come back byte for byte";
    }
    const Outcome streamed = Streamed(archive, OracleEdit::None);
    if (!streamed.ok || streamed.bytes != archive) {
        return "streamed as stored, a verified archive does not come back byte for byte";
    }
    return "";
}
