// Writing an output file completely or not at all.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

namespace ferolin {

// Looks at the finished temporary file before it replaces anything and throws when it is not
// what was meant to be written.
using OutputCheck = std::function<void(const std::string& temporary_path)>;

// When a new output file is made durable: at once, before it is renamed into place (and its
// folder after the rename), or together with the other files of a set, which the set syncs in
// one go before it reports success (see sync_folder). A file that replaces another is always
// synced before the rename, whatever is asked: a power cut must leave its old or its new content.
enum class NewFileSync { at_once, with_its_set };

// Calls `write(temporary_path)` to produce the output in a new file beside `output_path`,
// then `check(temporary_path)` if given, then renames it over `output_path`. If either throws,
// the temporary file is removed and an existing file at `output_path` keeps its bytes.
// Because inputs stay open on their own inode, an input may also be the output.
void write_output_file(const std::string& output_path,
                       const std::function<void(const std::string& temporary_path)>& write,
                       const OutputCheck& check = nullptr, NewFileSync sync = NewFileSync::at_once);

// The same, for writers that take an open stream: `write` gets the temporary file opened
// for writing, which saves opening it a second time.
void write_output_stream(const std::string& output_path, const std::function<void(std::FILE* file)>& write,
                         const OutputCheck& check = nullptr, NewFileSync sync = NewFileSync::at_once);

// Puts every file written into `folder` on the disk, and the folder's own entries: one sync of
// the file system that holds it, then the folder. Throws FileWriteError naming the folder.
void sync_folder(const std::string& folder);

// While one lives, an interruption (SIGINT, SIGTERM, SIGHUP) does not end the program at once:
// it is noted, so that work which made many files can stop between two of them, remove what it
// created and then end the program by the signal (end_if_interrupted). A second interruption
// ends the program at once, removing only the temporary file being written.
class InterruptionDeferred {
public:
    InterruptionDeferred();
    ~InterruptionDeferred();
    InterruptionDeferred(const InterruptionDeferred&) = delete;
    InterruptionDeferred& operator=(const InterruptionDeferred&) = delete;

    // Whether an interruption came since the program started deferring.
    bool interrupted() const;
    // Ends the program by the signal that came, if one came; returns otherwise.
    void end_if_interrupted() const;
};

// A file a writer needs for a moment beside `output_path`, as a stage before the output itself:
// hidden, readable by its owner alone, removed when it goes and when the program is interrupted.
class ScratchFile {
public:
    explicit ScratchFile(const std::string& output_path);
    ~ScratchFile();
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    const std::string& path() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace ferolin
