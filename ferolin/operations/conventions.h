// What every PDF operation shares: program constants, the capability flags set by the
// start-up probe, the three failure kinds, the numbered page file name rule, and merging.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace ferolin {

inline constexpr const char* APP_NAME = "Ferolin";
inline constexpr const char* APP_VERSION = "1.4";

// Capability flags: written once by probe_components() before any window exists and only
// read afterwards (tests set them directly to exercise refusals and fall-backs).
extern bool HAVE_MUPDF;    // rendering and editing back end
extern bool HAVE_IMAGING;  // raster image library
extern bool HAVE_NUMERIC;  // numeric arrays for the black-border detection

// Whether this build holds the optional components at all; the flags also need them to start.
#ifdef FEROLIN_WITH_MUPDF
inline constexpr bool MUPDF_BUILT_IN = true;
#else
inline constexpr bool MUPDF_BUILT_IN = false;
#endif
#ifdef FEROLIN_WITH_VIPS
inline constexpr bool VIPS_BUILT_IN = true;
#else
inline constexpr bool VIPS_BUILT_IN = false;
#endif

// Sets each flag when its component is built in and initialises.
void probe_components();
// Sets HAVE_MUPDF alone, for a program that needs no other component (starting the image
// library costs a tenth of a second).
void probe_mupdf();
// Sets HAVE_IMAGING alone.
void probe_imaging();

// The largest image or rendered page accepted, in pixels: far above any camera, far below what
// would exhaust memory when decoded.
inline constexpr long long MAX_IMAGE_PIXELS = 100'000'000;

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

// Refuses an input that is not a regular file (a folder, device or pipe would fail late or
// never end) with InvalidInputError; a missing file is left to the library that opens it.
void require_regular_input(const std::string& path);

// Refuses a target folder for page files that is not there or not a folder, before any work.
void require_output_folder(const std::string& path);

// Runs `read`, and puts the German sentence "Die Datei „…“ konnte nicht gelesen werden:"
// before a library's own message when it fails; the failure kinds and failures to write an
// output (which name their file) pass unchanged.
template <typename Read>
auto reading(const std::string& path, Read&& read) -> decltype(read());

// The text to show for a failure: its message, or a German sentence for exhausted memory.
std::string failure_text(const std::exception& error);

// "Die Datei „…“ konnte nicht gelesen werden: " and the library's message.
FileReadError read_failure(const std::string& path, const std::exception& error);
// A damaged file whose libraries disagree on its pages: every tool must count the same.
InvalidInputError unclear_pages(const std::string& path);

// Process settings for large work, at the start of each program: the limit of open files
// raised to what the system allows (merging keeps every input open), and large buffers kept
// by the allocator instead of being mapped and faulted in anew each time they grow.
void prepare_process();

// Message of MissingComponentError for one component name, e.g. "PyMuPDF".
std::string missing_component_message(const std::string& component);

// Throws MissingComponentError unless MuPDF is available.
void require_mupdf();

// A number for PDF content or messages: at most four decimals, a decimal point whatever the
// locale, no exponent, no trailing zeros ("0.5", "340").
std::string pdf_number(double value);

// The file name of `path` without its folder and its last extension; a name that is all
// extension (".pdf") stays whole.
std::string file_stem(const std::string& path);

// Name of the per-page output file for page `page_number` (1-based) of a document with
// `page_count` pages: "<stem>_Seite_<zero-padded number><extension>", the stem being the
// input's file name without folder and last extension.
std::string numbered_page_file_name(const std::string& input_path, int page_count, int page_number,
                                    const std::string& extension);

// Joins the pages of `file_list`, in list order, into one new PDF at `output_path`.
// Throws ProtectedFileError naming the first encrypted input; nothing is written then.
bool merge_pdfs(const std::vector<std::string>& file_list, const std::string& output_path);
// "Erfolg: {0} Dateien zusammengefügt und gespeichert unter {1}", said by the window and the CLI.
std::string merge_status(std::size_t file_count, const std::string& output_path);

template <typename Read>
auto reading(const std::string& path, Read&& read) -> decltype(read()) {
    try {
        return read();
    } catch (const OperationError&) {
        throw;
    } catch (const FileWriteError&) {
        throw;
    } catch (const FileReadError&) {
        throw;
    } catch (const std::exception& error) {
        throw read_failure(path, error);
    }
}

}  // namespace ferolin
