/*
 * Builds archives from record sources by passing the work to the library and turning its failures
 * into the tool's failure lines. The library describes a failure in a PRXWriteProblem and Report
 * prints it. A failure of the output itself arrives as a plain reason from WriteFileSafely, so one
 * failed write is reported once, by whichever side knows the cause.
 */
#include "tools/archive_writer.h"

#include "frontend/failure.h"
#include "frontend/safe_write.h"
#include "tools/progress.h"

namespace {

void Report(const PRXWriteProblem& problem) { ReportFailure(problem.file, problem.what, problem.reason); }

}  // namespace

bool RecordFromFile(const std::string& path, const char* type, int32_t id, PRXRecordSource& record) {
    PRXWriteProblem problem;
    if (!PRXRecordFromFile(path, type, id, record, problem)) {
        Report(problem);
        return false;
    }
    return true;
}

bool WriteArchiveFromSources(const std::string& path, const std::vector<PRXRecordSource>& records,
                             const PRXArchiveFile* source, const std::string& sourceName,
                             const std::function<void()>& beforeReplacing) {
    PRXWriteProblem problem;
    std::string why;
    const bool written = WriteFileSafely(
        path,
        [&](FILE* out) {
            Progress progress("Writing", static_cast<int64_t>(records.size()));
            if (!PRXWriteRecords(out, records, source, sourceName, problem,
                                 [&](int64_t done) { progress.Advance(done); })) {
                // The problem is already filled in here; it is reported below, after
                // WriteFileSafely has returned.
                return false;
            }
            // Calling an empty std::function would throw, so callers may pass none.
            if (beforeReplacing) {
                beforeReplacing();
            }
            return true;
        },
        &why, OutputFile::Interrupts::Ignored);
    if (!written) {
        // A source that failed was the trouble; otherwise the output was.
        problem.file.empty() ? ReportFailure(path, "cannot write", why) : Report(problem);
    }
    return written;
}
