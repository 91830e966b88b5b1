// prx: a modder's tool for PRX archives.
#include <CLI/CLI.hpp>
#include <cstring>
#include <iostream>

#include "prx/prx.h"
#include "tools/commands.h"
#include "tools/standard_output.h"
#include "tools/tool_support.h"
#include "util/file_size_limit.h"

namespace {

constexpr int kUsageError = 2;
constexpr char kVersion[] = "prx 1.0.0";

struct UsageError {
    std::string what;
};

int32_t ParseID(const std::string& text) {
    int32_t id = 0;
    std::string why;
    if (!ParseResourceID(text, id, why)) {
        throw UsageError{why};
    }
    return id;
}

// The type as the library compares it: the bytes before the first zero.
std::string ParseType(const std::string& text) {
    char type[4];
    std::string why;
    if (!ParseTypeCode(text, type, why)) {
        throw UsageError{why + ": " + text};
    }
    return PRXTypeText(type);
}

}  // namespace

namespace {

int RunCommand(int argc, char** argv) {
    // The tool prints no platform line: nothing goes to standard error when all goes well.
    PRXDetectNativeByteOrder();

    CLI::App app{"List, extract, identify, unpack, pack, edit and verify PRX resource archives.", "prx"};
    app.set_version_flag("--version", kVersion);
    app.require_subcommand(1);
    // An absolute path such as /games/a.prx is an argument, never a Windows-style option.
    app.allow_windows_style_options(false);

    std::vector<std::string> paths;
    bool json = false;
    auto* list = app.add_subcommand("list", "Show the table of contents of each archive.");
    list->add_flag("--json", json, "Print one JSON array instead of tables.");
    list->add_option("ARCHIVE", paths, "Archives to list.")->required();

    auto* info = app.add_subcommand("info", "Count the resources and data bytes of each type.");
    info->add_option("ARCHIVE", paths, "Archives to summarise.")->required();

    ExtractOptions extract;
    std::string idText;
    auto* extractCommand = app.add_subcommand("extract", "Write resources out as files of their own.");
    extractCommand->add_option("-C,--directory", extract.directory, "Folder to write into (made when missing).");
    extractCommand->add_option("--prefix", extract.prefix, "Text put before every file name.");
    std::string typeText;
    auto* typeOption =
        extractCommand->add_option("-t,--type", typeText, "Only resources of this type (other bytes as %XX).");
    auto* idOption =
        extractCommand->add_option("-i,--id", idText, "With -t: only the first resource of that type and ID.");
    extractCommand->add_option("--name", extract.namePattern, "Only files whose name matches (? and *).");
    extractCommand->add_flag("-f,--force", extract.overwrite, "Replace files that exist.");
    extractCommand->add_flag("-v,--verbose", extract.verbose, "Name each file as it is written.");
    extractCommand->add_option("ARCHIVE", extract.archive, "Archive to extract from.")->required();

    auto* identify = app.add_subcommand("identify", "Tell the resource type of plain files.");
    identify->add_option("FILE", paths, "Files to identify.")->required();

    std::string archive, folder;
    auto* unpack = app.add_subcommand("unpack", "Extract every resource and a manifest to rebuild it.");
    unpack->add_option("ARCHIVE", archive, "Archive to unpack.")->required();
    unpack->add_option("DIR", folder, "Folder to unpack into.")->required();

    auto* pack = app.add_subcommand("pack", "Build an archive from an unpacked folder.");
    pack->add_option("DIR", folder, "Folder to pack.")->required();
    pack->add_option("ARCHIVE", archive, "Archive to write.")->required();

    std::string file;
    CLI::App* edits[3];
    const char* editNames[3] = {"add", "replace", "remove"};
    const char* editHelp[3] = {"Append a resource made from a file.",
                               "Put a file in the place of the first resource of that type and ID.",
                               "Remove the first resource of that type and ID."};
    for (int i = 0; i < 3; ++i) {
        edits[i] = app.add_subcommand(editNames[i], editHelp[i]);
        edits[i]->add_option("ARCHIVE", archive, "Archive to change.")->required();
        edits[i]->add_option("-t,--type", typeText, "Type code of the resource (other bytes as %XX).")->required();
        edits[i]->add_option("-i,--id", idText, "ID of the resource.")->required();
        if (i < 2) {
            edits[i]->add_option("FILE", file, "File whose bytes become the resource's data.")->required();
        }
    }

    auto* verify = app.add_subcommand("verify", "Check that archives are consistent.");
    verify->add_option("ARCHIVE", paths, "Archives to check.")->required();

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion&) {
        std::cout << kVersion << std::endl;
        return 0;
    } catch (const CLI::ParseError& e) {
        std::cerr << "prx: " << e.what() << " (see prx --help)" << std::endl;
        return kUsageError;
    }

    try {
        if (list->parsed()) return ListArchives(paths, json);
        if (info->parsed()) return ShowArchiveInfo(paths);
        if (identify->parsed()) return IdentifyFiles(paths);
        if (verify->parsed()) return VerifyArchives(paths);
        if (unpack->parsed()) return UnpackArchive(archive, folder);
        if (pack->parsed()) return PackArchive(folder, archive);
        if (extractCommand->parsed()) {
            extract.haveType = typeOption->count() > 0;
            if (extract.haveType) extract.type = ParseType(typeText);
            if (idOption->count() > 0) {
                if (!extract.haveType) throw UsageError{"-i goes with -t"};
                extract.haveID = true;
                extract.id = ParseID(idText);
            }
            return ExtractResources(extract);
        }
        for (int i = 0; i < 3; ++i) {
            if (edits[i]->parsed()) {
                return EditArchive(static_cast<Edit>(i), archive, ParseType(typeText), ParseID(idText), file);
            }
        }
    } catch (const UsageError& e) {
        std::cerr << "prx: " << e.what << " (see prx --help)" << std::endl;
        return kUsageError;
    }
    return kUsageError;
}

}  // namespace

int main(int argc, char** argv) {
    TreatFileSizeLimitAsWriteError();
    StandardOutput output;
    const int status = RunCommand(argc, argv);
    // Output that never reached its file is a failure, whatever the command thought of its work.
    if (const int error = output.Finish()) {
        std::cerr << "prx: cannot write standard output: " << std::strerror(error) << std::endl;
        return 1;
    }
    return status;
}
