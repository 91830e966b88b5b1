// prx: a modder's tool for PRX archives. Each subcommand is one row of the table below.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <initializer_list>
#include <iostream>

#include "frontend/failure.h"
#include "util/host.h"
#include "util/numbers.h"
#include "tools/command_line.h"
#include "tools/commands.h"
#include "tools/standard_output.h"
#include "util/text.h"

namespace {

// The exit status for a command line that cannot be carried out as typed, returned by
// UnknownCommand and ReportUsageError after they have printed the reason.
constexpr int kUsageError = 2;
constexpr char kVersion[] = "prx 1.0.0";

// Thrown by checks that can only be made once CLI11 has parsed the line, such as options that do
// not go together. RunCommand catches it around the chosen command's run and reports it like a
// parse error, so throw it before the command has done any work.
struct UsageError {
    std::string what;
};

// What the command line fills in: each subcommand's options in a struct of its own (extract's is
// the command's own, tools/commands.h).
struct ListOptions {
    std::vector<std::string> archives;
    bool json = false;
    bool toc = false;
    // Bound to options by AddSelection while the command is defined, then checked and completed by
    // ParseSelection when it runs; between the two it holds only what was typed.
    Selection selection;
};
struct CatOptions {
    std::string archive;
    Selection selection;
};
struct InfoOptions {
    std::vector<std::string> archives;
    bool json = false;
};
struct IdentifyOptions {
    std::vector<std::string> files;
    bool json = false;
};
struct UnpackOptions {
    std::string archive;
    std::string folder;
    bool intoNonEmptyFolder = false;
};
struct PackOptions {
    std::string folder;
    std::string archive;
};
struct DiffOptions {
    std::string before;
    std::string after;
    bool json = false;
};
struct VerifyOptions {
    std::vector<std::string> archives;
    bool json = false;
    bool strict = false;
};

// The sought bytes stay as typed until ChooseSoughtBytes turns them into options.data, because
// whether --data or --bytes was given is known only after parsing.
struct FindCommandLine {
    FindOptions options;
    std::string dataText;
    std::string bytesText;
};

// The flag is worded as a refusal and BrowseOptions as a wish, so the command's run inverts noOpen
// into openBrowser.
struct BrowseCommandLine {
    BrowseOptions options;
    bool noOpen = false;
};

// RunCommand holds one of these from definition to run. CLI11 keeps references to its members as
// the places to store values, so it must neither move nor be replaced by a copy once the
// subcommands are defined.
struct CommandLine {
    ListOptions list;
    CatOptions cat;
    InfoOptions info;
    ExtractOptions extract;
    IdentifyOptions identify;
    UnpackOptions unpack;
    PackOptions pack;
    // The three editing commands need a request each: DefineEdit runs for all of them before
    // parsing and stores the kind of edit, so a shared request would be left with the kind defined
    // last.
    EditRequest add;
    EditRequest replace;
    EditRequest remove;
    FindCommandLine find;
    DiffOptions diff;
    VerifyOptions verify;
    BrowseCommandLine browse;
};

// One row of the table. RunCommand calls define for every row before parsing, and run only for the
// row the user chose, after parsing. Both are plain function pointers, so the lambdas capture
// nothing and pass what they know through CommandLine.
struct Subcommand {
    const char* name;
    const char* summary;
    void (*define)(CLI::App& command, CommandLine& line);
    int (*run)(const CLI::App& command, CommandLine& line);
};

// Paths are used and shown with the host's one separator.
void UseHostPaths(std::initializer_list<std::string*> paths) {
    // The list holds pointers because the elements of an initializer_list are const; this way the
    // caller's own strings are rewritten.
    for (std::string* path : paths) {
        *path = DisplayPath(*path);
    }
}

// On Windows, where no shell expands wildcards, the commands that take several files expand them
// here.
void UseHostPaths(std::vector<std::string>& paths) {
    // Expansion comes first and replaces the whole vector, since one argument may become several
    // paths; each resulting path is then converted.
    paths = ExpandWildcardArguments(paths);
    for (std::string& path : paths) {
        path = DisplayPath(path);
    }
}

// `oneResource`: the command works on one resource, named by -t and -i or by --index.
void ParseSelection(const CLI::App& command, Selection& selection, bool oneResource) {
    // This needs the parsed command, so ParseSelection belongs in run and not in define. A
    // selection that does not hold together gives false with the reason in why, which becomes a
    // UsageError.
    NoteSelectionGiven(command, selection);
    std::string why;
    if (!CompleteSelection(selection, oneResource, why)) {
        throw UsageError{why};
    }
}

// Gives add, replace and remove their options from one place. Add takes a type and ID for the new
// resource where the other two take a selection; --duplicate, --add and --all each belong to one
// command; and remove has no FILE. The options write into `options`, which must outlive the parse.
void DefineEdit(CLI::App& command, EditRequest& options, Edit edit) {
    options.edit = edit;
    command.add_option("ARCHIVE", options.archive, "Archive to change.")->required();
    if (edit == Edit::Add) {
        // Not a selection: the type and ID the new resource is given.
        command.add_option("-t,--type", options.selection.typeText,
                           "Type of the new resource: one to four bytes, any of them may be written %XX. With -i, "
                           "for one FILE; without, each FILE's name gives them.");
        command.add_option("-i,--id", options.selection.idText, "ID of the new resource: 600, -2, 0x258 or $258.");
        command.add_flag("--duplicate", options.duplicate,
                         "Add it even where -t and -i already choose a resource (which the game, too, finds first).");
    } else {
        AddSelection(command, options.selection, false);
    }
    if (edit == Edit::Replace) {
        command.add_flag("--add", options.addWhenMissing, "Add the resource where nothing is chosen (by -t and -i).");
    }
    if (edit == Edit::Remove) {
        command.add_flag("--all", options.all, "Remove every resource chosen, not only the first (-t alone will do).");
    } else {
        // ARCHIVE was added first, so it takes the first plain word and FILE the ones after it.
        // Being required, FILE holds at least one name by the time RunEditChecks looks at it.
        command
            .add_option("FILE", options.files,
                        std::string("Files whose bytes become resources' data: one with ") +
                            (edit == Edit::Add ? "-t and -i" : "-t and -i or --index") +
                            ", else each named as unpack names resources (004-4700.lvl: type LVL, ID 0x4700); - is "
                            "standard input.")
            ->required();
    }
}

// Begins with a space so that it can be joined straight onto a sentence; both messages about
// naming files in RunEditChecks use it.
const char kNamedFiles[] = " (such as 004-4700.lvl for type LVL, ID 0x4700)";

// Settles which of three forms was typed: a removal, one resource named by options for one FILE,
// or files that each carry a type and ID in their name. It throws UsageError for a mix of them,
// and RunEdit calls it before EditArchive so that a refused line changes nothing.
void RunEditChecks(Edit edit, const CLI::App& command, EditRequest& options) {
    Selection& selection = options.selection;
    NoteSelectionGiven(command, selection);
    const bool named = selection.haveType || selection.haveID || selection.haveIndex;
    if (edit == Edit::Remove) {
        // Asked before ParseSelection, so that --all with nothing chosen gets a message about
        // --all itself.
        if (options.all && !named) {
            throw UsageError{"--all removes what -t (with -i) or --index chooses, and none was given"};
        }
        // With --all the selection may choose many resources, so the demand for exactly one is
        // dropped; without it, remove must name one.
        ParseSelection(command, selection, !options.all);
        return;
    }
    if (named) {
        ParseSelection(command, selection, true);
        // FILE is required, so this refuses two or more: `add -t LVL -i 600 a b` would give both
        // files the same type and ID.
        if (options.files.size() != 1) {
            throw UsageError{"-t and -i (or --index) name one resource, for one FILE; several are named by their names" +
                             std::string(kNamedFiles)};
        }
        // Making a missing resource takes a type and an ID, and an index supplies neither.
        if (options.addWhenMissing && selection.haveIndex) {
            throw UsageError{"--add adds what -t and -i name; --index names a resource that is there"};
        }
        return;
    }
    // All names are checked before any editing starts, so one unusable name refuses the whole
    // command rather than leaving some files added and others not.
    for (const std::string& file : options.files) {
        // Only the last part of the path is read as a name: with / as the separator,
        // mods/004-4700.lvl is tried as 004-4700.lvl. Without a separator the whole argument is
        // the name.
        const size_t separator = file.find_last_of(kPathSeparators);
        if (file == "-" || !prx::ResourceNamed(separator == std::string::npos ? file : file.substr(separator + 1))) {
            throw UsageError{(file == "-" ? std::string("standard input has no name to give") : file + "'s name does not give") +
                             " a type and ID as unpack names resources" + kNamedFiles + ": give -t and -i"};
        }
    }
}

// The shared run of the three editing commands: paths first, then the checks, then the edit. The
// kind passed here must be the one DefineEdit stored in the request, because the checks go by the
// argument while EditArchive is handed only the request.
int RunEdit(Edit edit, const CLI::App& command, EditRequest& options) {
    UseHostPaths({&options.archive});
    for (std::string& file : options.files) {
        // A lone - stands for standard input and is not a path; RunEditChecks compares it as
        // typed.
        if (file != "-") {
            file = DisplayPath(file);
        }
    }
    RunEditChecks(edit, command, options);
    return EditArchive(options);
}

// The one list of commands: parsing, help, lookup and spelling suggestions all go through it, so a
// new command needs a row here and a member in CommandLine. Names must differ, since CLI11 refuses
// to add the same subcommand twice. `help` is no row; RunCommand handles it itself.
const Subcommand kSubcommands[] = {
    {"list", "Show the table of contents of each archive.",
     [](CLI::App& command, CommandLine& line) {
         command.add_flag("--json", line.list.json, "Print one JSON array instead of tables.");
         command.add_flag("--toc", line.list.toc,
                          "Print the table of contents as the library lists it: its leading entry too, and in the "
                          "Index column each entry's pointer to the next.");
         AddSelection(command, line.list.selection, true);
         command.add_option("ARCHIVE", line.list.archives, "Archives to list.")->required();
     },
     [](const CLI::App& command, CommandLine& line) {
         ListOptions& options = line.list;
         UseHostPaths(options.archives);
         // False because a listing may show many resources; cat passes true, since it writes the
         // data of just one.
         ParseSelection(command, options.selection, false);
         return ListArchives(options.archives, options.json, options.toc, options.selection);
     }},
    {"cat", "Write one resource's data to standard output (the resource named by -t and -i, or by --index).",
     [](CLI::App& command, CommandLine& line) {
         command.add_option("ARCHIVE", line.cat.archive, "Archive to read.")->required();
         AddSelection(command, line.cat.selection, false);
     },
     [](const CLI::App& command, CommandLine& line) {
         CatOptions& options = line.cat;
         UseHostPaths({&options.archive});
         ParseSelection(command, options.selection, true);
         return CatResource(options.archive, options.selection);
     }},
    {"info", "Count the resources and data bytes of each type.",
     [](CLI::App& command, CommandLine& line) {
         command.add_flag("--json", line.info.json, "Print one JSON array instead of text.");
         command.add_option("ARCHIVE", line.info.archives, "Archives to summarise.")->required();
     },
     [](const CLI::App&, CommandLine& line) {
         UseHostPaths(line.info.archives);
         return ShowArchiveInfo(line.info.archives, line.info.json);
     }},
    {"extract", "Write resources out as files of their own.",
     [](CLI::App& command, CommandLine& line) {
         ExtractOptions& options = line.extract;
         command.add_option("-C,--directory", options.directory, "Folder to write into (made when missing).");
         command.add_option("--prefix", options.selection.prefix, "Text put before every file name.");
         AddSelection(command, options.selection, true);
         command.add_flag("-f,--force", options.overwrite, "Replace files that exist.");
         command.add_flag("-v,--verbose", options.verbose, "Name each file as it is written.");
         command.add_option("ARCHIVE", options.archive, "Archive to extract from.")->required();
     },
     [](const CLI::App& command, CommandLine& line) {
         ExtractOptions& options = line.extract;
         UseHostPaths({&options.archive, &options.directory});
         ParseSelection(command, options.selection, false);
         return ExtractResources(options);
     }},
    {"identify", "Tell the resource type of plain files.",
     [](CLI::App& command, CommandLine& line) {
         command.add_flag("--json", line.identify.json, "Print one JSON array instead of text.");
         command.add_option("FILE", line.identify.files, "Files to identify.")->required();
     },
     [](const CLI::App&, CommandLine& line) {
         UseHostPaths(line.identify.files);
         return IdentifyFiles(line.identify.files, line.identify.json);
     }},
    {"unpack", "Extract every resource and a manifest to rebuild it.",
     [](CLI::App& command, CommandLine& line) {
         command.add_flag("-f,--force", line.unpack.intoNonEmptyFolder, "Unpack into a folder that already holds files.");
         command.add_option("ARCHIVE", line.unpack.archive, "Archive to unpack.")->required();
         command.add_option("DIR", line.unpack.folder, "Folder to unpack into.")->required();
     },
     [](const CLI::App&, CommandLine& line) {
         UnpackOptions& options = line.unpack;
         UseHostPaths({&options.archive, &options.folder});
         return UnpackArchive(options.archive, options.folder, options.intoNonEmptyFolder);
     }},
    {"pack", "Build an archive from an unpacked folder.",
     [](CLI::App& command, CommandLine& line) {
         // Plain words are handed out in the order these options are added, so the folder must
         // stay first: swapped, the first word would be taken as the archive to write.
         command.add_option("DIR", line.pack.folder, "Folder to pack.")->required();
         command.add_option("ARCHIVE", line.pack.archive, "Archive to write.")->required();
         command.footer(
             "A file the manifest does not name is packed after those it names, in name order, when its name gives its "
             "type and ID as unpack names resources (004-4700.lvl: type LVL, ID 0x4700), with a line on standard "
             "error; any other file it does not name stops the pack, and nothing is written.");
     },
     [](const CLI::App&, CommandLine& line) {
         UseHostPaths({&line.pack.folder, &line.pack.archive});
         return PackArchive(line.pack.folder, line.pack.archive);
     }},
    {"add",
     "Append resources made from files, each named by -t and -i or by its name (making the archive when there is "
     "none), in one rewrite.",
     [](CLI::App& command, CommandLine& line) { DefineEdit(command, line.add, Edit::Add); },
     [](const CLI::App& command, CommandLine& line) { return RunEdit(Edit::Add, command, line.add); }},
    {"replace",
     "Make files' bytes the data of resources (named by -t and -i or --index, or by each file's name), which keep "
     "their place, type, ID and flags; in one rewrite.",
     [](CLI::App& command, CommandLine& line) { DefineEdit(command, line.replace, Edit::Replace); },
     [](const CLI::App& command, CommandLine& line) { return RunEdit(Edit::Replace, command, line.replace); }},
    {"remove", "Remove one resource (named by -t and -i, or by --index), or with --all every one chosen.",
     [](CLI::App& command, CommandLine& line) { DefineEdit(command, line.remove, Edit::Remove); },
     [](const CLI::App& command, CommandLine& line) { return RunEdit(Edit::Remove, command, line.remove); }},
    {"find",
     "List the resources of archives and game folders that a selection chooses, or whose data holds some bytes "
     "(status 1 when none, 2 on trouble).",
     [](CLI::App& command, CommandLine& line) {
         FindCommandLine& find = line.find;
         command.add_flag("--json", find.options.json, "Print one JSON array instead of lines.");
         AddSelection(command, find.options.selection, true);
         command.add_option("--data", find.dataText, "Only where the data holds this text, byte for byte; each place it begins.")
             ->type_name("TEXT");
         command.add_option("--bytes", find.bytesText, "The same for bytes written in hexadecimal, such as 58504b00 or \"58 50 4B 00\".")
             ->type_name("HEX");
         command.add_option("PATH", find.options.paths,
                            "Archives, and folders whose archives (and those of their Resource and Override folders) "
                            "to look through.")
             ->required();
     },
     [](const CLI::App& command, CommandLine& line) {
         FindCommandLine& find = line.find;
         UseHostPaths(find.options.paths);
         ParseSelection(command, find.options.selection, false);
         std::string why;
         // The counts say whether each option was typed at all, which the texts cannot: `--data
         // ""` leaves the same empty string as no --data.
         if (!ChooseSoughtBytes(command.count("--data") > 0, find.dataText, command.count("--bytes") > 0, find.bytesText,
                                find.options.data, why)) {
             throw UsageError{why};
         }
         return FindResources(find.options);
     }},
    {"diff", "Tell what changed between two archives, or two folders' archives (status 1 when they differ, 2 on trouble).",
     [](CLI::App& command, CommandLine& line) {
         command.add_flag("--json", line.diff.json, "Print one JSON document instead of lines.");
         command.add_option("A", line.diff.before, "The archive, or the folder, as it was.")->required();
         command.add_option("B", line.diff.after, "The archive, or the folder, as it is.")->required();
     },
     [](const CLI::App&, CommandLine& line) {
         DiffOptions& options = line.diff;
         // Each side is a single path, so it goes through the overload that converts separators
         // without expanding wildcards.
         UseHostPaths({&options.before, &options.after});
         return DiffArchives(options.before, options.after, options.json);
     }},
    {"verify", "Check that archives are consistent.",
     [](CLI::App& command, CommandLine& line) {
         command.add_flag("--json", line.verify.json, "Print one JSON array instead of text.");
         command.add_flag("--strict", line.verify.strict,
                          "Fail also where the archive is not laid out as the writer lays it out (notes).");
         command.add_option("ARCHIVE", line.verify.archives, "Archives to check.")->required();
     },
     [](const CLI::App&, CommandLine& line) {
         VerifyOptions& options = line.verify;
         UseHostPaths(options.archives);
         return VerifyArchives(options.archives, options.json, options.strict);
     }},
    {"browse", "Show archives and game folders in a web browser, served on this machine alone until Ctrl-C.",
     [](CLI::App& command, CommandLine& line) {
         // CLI11 applies the range while parsing, so a port such as 70000 is reported as a usage
         // error before the command runs.
         command.add_option("--port", line.browse.options.port, "Port to serve on (default: a free one the system picks).")
             ->type_name("N")
             ->check(CLI::Range(0, 65535));
         command.add_flag("--no-open", line.browse.noOpen, "Only print the address; start no browser.");
         command.add_option("PATH", line.browse.options.paths,
                            "Archives, and folders whose archives (and those of their Resource and Override folders) "
                            "to show.")
             ->required();
     },
     [](const CLI::App&, CommandLine& line) {
         BrowseOptions& options = line.browse.options;
         UseHostPaths(options.paths);
         options.openBrowser = !line.browse.noOpen;
         return BrowseArchives(options);
     }},
};

// Compares the whole name, case included, and gives null when no row matches. The pointer leads
// into the static table, so it stays valid for the whole run.
const Subcommand* FindSubcommand(const std::string& name) {
    for (const Subcommand& subcommand : kSubcommands) {
        if (name == subcommand.name) {
            return &subcommand;
        }
    }
    return nullptr;
}

// Suggests the command with the smallest edit distance, provided it is 2 or less: `extrct` is one
// letter short of extract and brings that up. The strict comparison lets the earlier row win a
// tie.
int UnknownCommand(const std::string& name) {
    const Subcommand* nearest = nullptr;
    size_t best = 3;  // further than this is no typing slip
    for (const Subcommand& subcommand : kSubcommands) {
        const size_t distance = EditDistance(name, subcommand.name);
        if (distance < best) {
            best = distance;
            nearest = &subcommand;
        }
    }
    std::cerr << ProgramName() << ": unknown command '" << name << "'";
    if (nearest != nullptr) {
        std::cerr << "; did you mean '" << nearest->name << "'?" << std::endl;
    } else {
        std::cerr << " (see prx --help)" << std::endl;
    }
    return kUsageError;
}

// With a null subcommand the hint reads "(see prx --help)"; with diff it reads "(see prx diff
// --help)".
int ReportUsageError(const std::string& what, const Subcommand* subcommand) {
    std::cerr << ProgramName() << ": " << what << " (see prx " << (subcommand ? subcommand->name + std::string(" ") : "")
              << "--help)" << std::endl;
    return kUsageError;
}

// What a command could not place, in the order typed; empty when none of it was typed as it
// stands. An option the command does not have is named alone: the word after it is most likely
// its value, and options are taken anywhere on the line.
std::string Unplaced(const Subcommand& command, std::vector<std::string> unplaced,
                     const std::vector<std::string>& arguments) {
    std::string extra;
    // Skips the program's name and the command's, so only the words typed after them are compared.
    for (size_t i = 2; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        const auto found = std::find(unplaced.begin(), unplaced.end(), word);
        if (found == unplaced.end()) {
            continue;
        }
        // Each leftover word is struck off once matched, so a word typed twice but left over once
        // is named once. The list is taken by value for this.
        unplaced.erase(found);
        // A lone - is an ordinary argument, hence the length test. For --colour=red only --colour
        // is named, and the words gathered so far are dropped in favour of the option.
        if (word.size() > 1 && word[0] == '-') {
            return std::string(command.name) + " has no option " + word.substr(0, word.find('='));
        }
        extra += (extra.empty() ? "" : " ") + word;
    }
    return extra.empty() ? "" : "unexpected argument: " + extra;
}

// Defines every command, settles help and misspelt commands by hand, lets CLI11 fill in `line`,
// then runs the chosen row. Gives the exit status: the command's own, 0 for help and version, or
// kUsageError.
int RunCommand(const std::vector<std::string>& arguments) {
    // CLI11 takes the arguments as argv; these are the UTF-8 ones the platform gave.
    std::vector<char*> words;
    // These pointers borrow the strings' own storage, so `arguments` must stay unchanged until
    // parsing is over. The const_cast only fits argv's customary type.
    for (const std::string& argument : arguments) {
        words.push_back(const_cast<char*>(argument.c_str()));
    }
    // argv ends with a null pointer by convention; argc is taken from `arguments`, so it does not
    // count it.
    words.push_back(nullptr);
    const int argc = static_cast<int>(arguments.size());
    char** argv = words.data();

    CLI::App app{"List, find, extract, identify, unpack, pack, edit, compare, verify and browse PRX resource archives.", "prx"};
    app.set_version_flag("--version", kVersion);
    app.require_subcommand(1);
    UseToolsGrammar(app);
    app.footer("prx help COMMAND shows the options of one command.");

    CommandLine line;
    // All commands are defined, not just the one typed, because the general help lists them and
    // `help COMMAND` prints any of them.
    for (const Subcommand& subcommand : kSubcommands) {
        subcommand.define(*app.add_subcommand(subcommand.name, subcommand.summary), line);
    }

    const std::string first = argc > 1 ? argv[1] : "";
    // "/?" asks for help on Windows, as the installer takes it: the same as --help.
    if (first == "/?" && argc == 2) {
        std::cout << app.help();
        return 0;
    }
    // Handled before the lookup below, which would call help an unknown command. `prx help` shows
    // the general help, `prx help list` that of list, `prx help lst` goes to the spelling
    // suggestion, and a further word is a usage error.
    if (first == "help") {
        if (argc == 2) {
            std::cout << app.help();
            return 0;
        }
        if (argc == 3 && FindSubcommand(argv[2]) != nullptr) {
            std::cout << app.get_subcommand(argv[2])->help("prx");
            return 0;
        }
        return argc == 3 ? UnknownCommand(argv[2]) : ReportUsageError("help takes at most one command", nullptr);
    }
    // Words starting with - are left to CLI11, so that --help and --version work without a
    // command. Another unknown first word stops here, where a near match can be suggested.
    if (!first.empty() && first[0] != '-' && FindSubcommand(first) == nullptr) {
        return UnknownCommand(first);
    }
    // Null when nothing was typed or the first word is an option; the handler for parse errors
    // below relies on that to say that a command is required.
    const Subcommand* chosen = first.empty() ? nullptr : FindSubcommand(first);

    // CLI11 reports requests for help and version as exceptions derived from ParseError, so their
    // handlers must stand before the general one, or asking for help would be reported as a
    // mistake.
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
        if (chosen == nullptr) {
            return ReportUsageError("a command is required, such as list or extract", nullptr);
        }
        // Only an ExtrasError means words were left over. They are kept by the subcommand that met
        // them, so remaining is asked to look into subcommands too. When Unplaced recognises none
        // of them, the message comes from the exception instead.
        const std::string unplaced =
            dynamic_cast<const CLI::ExtrasError*>(&e) ? Unplaced(*chosen, app.remaining(true), arguments) : "";
        return ReportUsageError(unplaced.empty() ? Plainly(e) : unplaced, chosen);
    }
    try {
        // Parsing has succeeded, so `line` is filled in; the command's own App goes along because
        // some checks ask which options were typed. Only UsageError is caught here.
        return chosen->run(*app.get_subcommand(chosen->name), line);
    } catch (const UsageError& e) {
        return ReportUsageError(e.what, chosen);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Comes first because the error messages start with the program's name.
    SetProgramName("prx");
    ShowConsoleTextAsUnicode();
    // From here on these strings are used instead of argv; RunCommand builds its own argv from
    // them.
    const std::vector<std::string> arguments = ProgramArguments(argc, argv);
    TreatFileSizeLimitAsWriteError();
    RemoveUnfinishedFilesOnInterrupt();
    // Set up before the command prints anything and finished after it returns. Finish is called by
    // hand because its error has to change the exit status, which a destructor could not do.
    StandardOutput output;
    const int status = RunCommand(arguments);
    // Output that never reached its file is a failure, whatever the command thought of its work.
    if (const int error = output.Finish()) {
        ReportFailure("standard output", "cannot write", SystemReason(error));
        // diff keeps 1 for "they differ", so trouble is 2 there, as with diff and cmp.
        return arguments.size() > 1 && arguments[1] == "diff" ? 2 : 1;
    }
    // Reached when all output got through, so the command's own status stands, such as diff's 1
    // for archives that differ.
    return status;
}
