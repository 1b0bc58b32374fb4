// The failure kinds that every part of Ferolin throws, and the German sentences that name the
// file a failure concerns.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace ferolin {

// Base of the three failure kinds; the message is one complete German sentence.
class OperationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An input PDF is password-protected.
class ProtectedFileError : public OperationError {
public:
    using OperationError::OperationError;
};

// A value given by the caller is not acceptable.
class InvalidInputError : public OperationError {
public:
    using OperationError::OperationError;
};

// An operation needs an optional component that is missing.
class MissingComponentError : public OperationError {
public:
    using OperationError::OperationError;
};

// An output file could not be written; the message says so in a German sentence naming it.
class FileWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An input file could not be read; the message says so in a German sentence naming it.
class FileReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A file name without its folder in German quotation marks, for messages: „Vertrag.pdf“.
std::string quoted_name(const std::string& path);

// Runs `work`; a failure that already says in German what failed (the failure kinds, failures
// to read an input or write an output) passes unchanged, any other is handed to `wrap`, which
// throws it anew with a German sentence.
template <typename Work, typename Wrap>
auto naming_failures(Work&& work, Wrap&& wrap) -> decltype(work());

// Runs `read`, and puts the German sentence "Die Datei „…“ konnte nicht gelesen werden:"
// before a library's own message when it fails.
template <typename Read>
auto reading(const std::string& path, Read&& read) -> decltype(read());

// The text to show for a failure: its message, or a German sentence for exhausted memory.
std::string failure_text(const std::exception& error);

// "Die Datei „…“ konnte nicht gelesen werden: " and what is wrong with it, in German, with what
// to try: a library's English complaint is never shown (see explained_damage).
FileReadError read_failure(const std::string& path, const std::exception& error);
// What a PDF or image library's complaint about a damaged file means, as German sentences that
// say what is wrong and what the user can try: "Ihr Seitenverzeichnis verweist im Kreis auf sich
// selbst. …". A complaint the table does not know is called damage in general words.
enum class FileKind { pdf, image };
std::string explained_damage(const std::string& library_message, FileKind kind = FileKind::pdf);
// What the file at `path` shows of damage before any library reads it: "empty file", "not a pdf"
// (no header in its first kilobyte) or "truncated" (no end-of-file marker in its last); empty
// when nothing shows.
std::string evident_damage(const std::string& path);
// A damaged file whose libraries disagree on its pages: every tool must count the same.
InvalidInputError unclear_pages(const std::string& path);

template <typename Work, typename Wrap>
auto naming_failures(Work&& work, Wrap&& wrap) -> decltype(work()) {
    try {
        return work();
    } catch (const OperationError&) {
        throw;
    } catch (const FileWriteError&) {
        throw;
    } catch (const FileReadError&) {
        throw;
    } catch (const std::exception& error) {
        wrap(error);
        throw;
    }
}

template <typename Read>
auto reading(const std::string& path, Read&& read) -> decltype(read()) {
    return naming_failures(std::forward<Read>(read), [&](const std::exception& error) { throw read_failure(path, error); });
}

}  // namespace ferolin
