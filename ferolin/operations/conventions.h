// What the PDF tools share: program constants, the start-up probe of the optional components,
// and the numbered page file name rule. The failure kinds, capability flags and file checks
// that every part uses come with it.
#pragma once

#include <string>
#include <vector>

#include "ferolin/base/capabilities.h"
#include "ferolin/base/failures.h"
#include "ferolin/base/numbers.h"
#include "ferolin/platform/files.h"

namespace ferolin {

inline constexpr const char* APP_NAME = "Ferolin";
inline constexpr const char* APP_VERSION = "1.4";

// Sets each flag when its component is built in and initialises.
void probe_components();
// Finds out about MuPDF alone (and text recognition, which renders with it), for a program that
// needs no other component (starting the image library costs a tenth of a second).
void probe_mupdf();
// Finds out about libvips alone.
void probe_imaging();

// The file name of `path` without its folder and its last extension; a name that is all
// extension (".pdf") stays whole.
std::string file_stem(const std::string& path);

// Name of the per-page output file for page `page_number` (1-based) of a document with
// `page_count` pages: "<stem>_Seite_<zero-padded number><extension>", the stem being the
// input's file name without folder and last extension.
// " Auf Seite 3 ist ein Bild beschädigt und nur zum Teil zu sehen." for the pages (1-based) whose
// images could not be decoded whole; "" for none.
std::string damaged_images_note(const std::vector<int>& pages);

std::string numbered_page_file_name(const std::string& input_path, int page_count, int page_number,
                                    const std::string& extension);

}  // namespace ferolin
