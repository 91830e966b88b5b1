/*
 * Judges an installation by summing its files afresh and comparing each sum with the recorded one.
 * Without a usable record the run ends at once. Otherwise the files written, the files kept and
 * the source archives are gone through in turn, each printed with its state, and mismatches gather
 * in three flags. Those flags settle the exit status and, with a mark in the record, the closing
 * advice.
 */
#include "installer/check_steps.h"

#include <cerrno>
#include <iostream>

#include "frontend/failure.h"
#include "installer/file_names.h"
#include "installer/install_record.h"
#include "installer/prompts.h"

namespace {

enum class Found { AsRecorded, Changed, Missing, Unreadable };

Found Compare(const std::string& path, const FileSum& recorded) {
    FileSum now;
    if (!SumOfFile(path, now)) {
        // errno has to be read straight after the failed sum, as a call in between could overwrite
        // it. ENOENT gives Missing, and any other error gives Unreadable.
        return errno == ENOENT ? Found::Missing : Found::Unreadable;
    }
    return now == recorded ? Found::AsRecorded : Found::Changed;
}

// The caller words the two outcomes that differ between groups of files; the wording for missing
// and unreadable files is the same for all.
const char* Words(Found found, const char* asRecorded, const char* changed) {
    switch (found) {
        case Found::AsRecorded:
            return asRecorded;
        case Found::Changed:
            return changed;
        case Found::Missing:
            return "missing";
        case Found::Unreadable:
            break;
    }
    return "cannot be read";
}

}  // namespace

void CheckInstallation(const std::string& prefix) {
    const std::string recordPath = prefix + OverrideFolder + kRecordFile;
    InstallRecord record;
    std::string why;
    switch (ReadRecord(recordPath, record, why)) {
        case RecordRead::Absent:
            std::cout << "Quillmere is not installed in this game: it holds no record of an installation:" << std::endl;
            std::cout << recordPath << std::endl;
            // The case has no break: it relies on MyExit not returning, or control would run on
            // into the Unusable messages.
            MyExit(1);
        case RecordRead::Unusable:
            std::cout << "The record of the installation cannot be used: " << recordPath << std::endl;
            std::cout << "Reason: " << why << std::endl;
            std::cout << "quillmere-installer --uninstall says which kept files there are," << std::endl;
            std::cout << "and how to go back by hand." << std::endl;
            MyExit(1);
        case RecordRead::Read:
            break;
    }
    bool changed = false;
    bool keptDamaged = false;
    bool older = false;
    std::cout << std::endl << "Quillmere's files:" << std::endl;
    for (const RecordedFile& file : record.files) {
        const Found found = Compare(prefix + OverrideFolder + file.name, file.written);
        // A missing or unreadable file counts as changed too. Compare has its own statement above,
        // so the || cannot skip summing and printing the files after the first mismatch.
        changed = changed || found != Found::AsRecorded;
        std::cout << prefix << OverrideFolder << file.name << ": "
                  << Words(found, "as Quillmere wrote it", "changed since Quillmere wrote it") << std::endl;
    }
    bool anyKept = false;
    for (const RecordedFile& file : record.files) {
        if (!file.kept) {
            continue;
        }
        // The heading waits for the first kept file, so a record in which no file replaced another
        // prints none.
        if (!anyKept) {
            std::cout << "What Quillmere kept of the files it replaced:" << std::endl;
            anyKept = true;
        }
        // A kept file is held against `before`, the sum of what was replaced, and not against
        // `written`, which belongs to the file now under the game's name.
        const Found found = Compare(prefix + OverrideFolder + file.keptAs, file.before);
        keptDamaged = keptDamaged || found != Found::AsRecorded;
        std::cout << prefix << OverrideFolder << file.keptAs << ": "
                  << Words(found, "whole", "changed since it was kept") << std::endl;
    }
    // Files kept before earlier installations feed the same flag: one damaged copy of either kind
    // brings the warning about --uninstall.
    for (const EarlierKept& kept : record.earlier) {
        const Found found = Compare(prefix + OverrideFolder + kept.keptAs, kept.sum);
        keptDamaged = keptDamaged || found != Found::AsRecorded;
        std::cout << prefix << OverrideFolder << kept.keptAs << ": "
                  << Words(found, "whole (kept before an earlier installation)", "changed since it was kept")
                  << std::endl;
    }
    if (!record.sources.empty()) {
        std::cout << "The game's archives Quillmere was built from:" << std::endl;
    }
    for (const SourceFile& source : record.sources) {
        // The archives stand in the Resource folder, unlike the two groups above, and a mismatch
        // here speaks of the game's age, not of Quillmere's files.
        const Found found = Compare(prefix + ResourceFolder + source.name, source.sum);
        older = older || found != Found::AsRecorded;
        std::cout << prefix << ResourceFolder << source.name << ": "
                  << Words(found, "as when Quillmere was installed", "changed since Quillmere was installed")
                  << std::endl;
    }
    std::cout << std::endl;
    // The flags are independent, so several paragraphs may follow one another: a changed file and
    // an updated archive print both the first and the third.
    if (changed) {
        std::cout << "The installation was changed since, by another mod or by hand. The files that" << std::endl;
        std::cout << "are not as Quillmere wrote them are left as they are by --uninstall, and kept" << std::endl;
        std::cout << "by installing again." << std::endl;
    }
    if (keptDamaged) {
        std::cout << "What Quillmere kept is not whole: --uninstall stops, and says how to go back" << std::endl;
        std::cout << "by hand." << std::endl;
    }
    if (older) {
        std::cout << "Quillmere was built from an older game: the game was updated since. Run the" << std::endl;
        std::cout << "installer again to build it from the game as it is now; what it kept stays kept." << std::endl;
    }
    // Advice only: it sets no flag, so it leaves the exit status as it is.
    if (record.first) {
        std::cout << "This installation was made by an earlier installer, which did not record the" << std::endl;
        std::cout << "game's archives: run the installer again to record them." << std::endl;
    }
    if (!changed && !keptDamaged && !older) {
        std::cout << "The installation is whole: every file is as Quillmere left it." << std::endl;
    }
    MyExit(changed || keptDamaged || older ? 1 : 0);
}
