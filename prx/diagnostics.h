// Where the library's lines about problems go: each failing operation's one line, and the
// warnings of reading and identifying. By default each is written to standard error; a caller
// that wants them as values (for a JSON document, say) holds a sink while it calls the library.
#ifndef PRX_DIAGNOSTICS_H
#define PRX_DIAGNOSTICS_H

#include <sstream>
#include <string>
#include <vector>

// While it lives, the library's lines made on its thread are kept here instead of written.
// Sinks nest: the newest takes them, and the one before it takes them again once it goes.
class PRXDiagnosticSink {
public:
    PRXDiagnosticSink();
    ~PRXDiagnosticSink();
    PRXDiagnosticSink(const PRXDiagnosticSink&) = delete;
    PRXDiagnosticSink& operator=(const PRXDiagnosticSink&) = delete;

    const std::vector<std::string>& lines() const { return lines_; }
    void Add(const std::string& line) { lines_.push_back(line); }

private:
    std::vector<std::string> lines_;
    PRXDiagnosticSink* previous_;
};

// One line, made as a stream and given to the sink (or standard error) when the object goes:
//   PRXDiagnostic() << "Error reading resource " << index;
class PRXDiagnostic {
public:
    PRXDiagnostic() = default;
    ~PRXDiagnostic();
    PRXDiagnostic(const PRXDiagnostic&) = delete;
    PRXDiagnostic& operator=(const PRXDiagnostic&) = delete;

    template <typename T>
    PRXDiagnostic& operator<<(const T& value) {
        text_ << value;
        return *this;
    }
    PRXDiagnostic& operator<<(std::ios_base& (*manipulator)(std::ios_base&)) {
        text_ << manipulator;
        return *this;
    }

private:
    std::ostringstream text_;
};

// The library's line for an output file that is not to be replaced: "Output file NAME already exists!".
std::string PRXOutputFileExistsLine(const std::string& name);

#endif
