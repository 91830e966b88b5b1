// Failures as values: what every floor of the library, and its public face (prx/archive.h), gives
// back in place of a line on standard error. The caller decides what to print, if anything.
#ifndef PRX_CORE_RESULT_H
#define PRX_CORE_RESULT_H

#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace prx {

// The system's words for an error number; none for 0.
inline std::string SystemWords(int error) { return error != 0 ? std::strerror(error) : ""; }

// What kind of failure it was, for a caller that chooses what to do by it: never by the words,
// which are for people and may be reworded.
enum class ErrorKind {
    Other,           // the library's own refusal: a limit of the format, a value it will not take
    FileSystem,      // the system failed an operation: systemError gives its number
    NotAnArchive,    // the file is no archive: its table or its PRS header is not one
    DamagedRecord,   // the archive's table reads, but a record it lists cannot be read as one
    NoSuchResource,  // no resource at that index, or a selection that is fine chose nothing
};

// One failure: the file concerned, what failed there, and why.
struct Error {
    Error() = default;
    // A failure the system gave (systemError not 0) is of the file system; any other is the
    // library's own until a site says which kind it is.
    Error(std::string file, std::string what, std::string reason = "", int systemError = 0, std::string sentence = "")
        : Error(systemError != 0 ? ErrorKind::FileSystem : ErrorKind::Other, std::move(file), std::move(what),
                std::move(reason), systemError, std::move(sentence)) {}
    Error(ErrorKind kind, std::string file, std::string what, std::string reason = "", int systemError = 0,
          std::string sentence = "")
        : kind(kind), file(std::move(file)), what(std::move(what)), reason(std::move(reason)),
          systemError(systemError), sentence(std::move(sentence)) {}

    ErrorKind kind = ErrorKind::Other;
    std::string file;    // as the caller named it
    std::string what;    // "cannot open", "cannot read resource 3", "nothing matches", ...
    std::string reason;  // the system's words or the library's own; may be empty
    int systemError = 0;  // the system's error number when it gave the reason, else 0
    // The library's own sentence about the failure, where it has one ("Error reading table of
    // contents."), for a caller that shows it on a line of its own and then only the system's
    // words; else empty. The reason stands without it.
    std::string sentence;

    // "FILE: WHAT: REASON", or without ": REASON" when there is none.
    std::string Text() const { return file + ": " + what + (reason.empty() ? "" : ": " + reason); }
};

// A value, or the failure that kept it from being made.
template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }
    // Only when ok().
    T& value() { return std::get<0>(state_); }
    const T& value() const { return std::get<0>(state_); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }
    // Only when not ok().
    const Error& error() const { return std::get<1>(state_); }

private:
    std::variant<T, Error> state_;
};

// Success, or the failure: the result of work that makes no value.
class [[nodiscard]] Status {
public:
    Status() = default;
    Status(Error error) : error_(std::move(error)) {}

    bool ok() const { return !error_.has_value(); }
    explicit operator bool() const { return ok(); }
    // Only when not ok().
    const Error& error() const { return *error_; }

private:
    std::optional<Error> error_;
};

}  // namespace prx

#endif
