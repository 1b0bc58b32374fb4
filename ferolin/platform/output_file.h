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

// Calls `write(temporary_path)` to produce the output in a new file beside `output_path`,
// then `check(temporary_path)` if given, then renames it over `output_path`. If either throws,
// the temporary file is removed and an existing file at `output_path` keeps its bytes.
// Because inputs stay open on their own inode, an input may also be the output.
void write_output_file(const std::string& output_path,
                       const std::function<void(const std::string& temporary_path)>& write,
                       const OutputCheck& check = nullptr);

// The same, for writers that take an open stream: `write` gets the temporary file opened
// for writing, which saves opening it a second time.
void write_output_stream(const std::string& output_path, const std::function<void(std::FILE* file)>& write,
                         const OutputCheck& check = nullptr);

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
