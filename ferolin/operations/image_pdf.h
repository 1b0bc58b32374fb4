// Images to PDF: one page per image file.
#pragma once

#include <string>
#include <vector>

#include "ferolin/base/job.h"

namespace ferolin {

// One page per image, in list order, each the size the image's stored resolution gives it (one
// point per pixel where none is stored or it is implausible). A JPEG that needs no turning is
// embedded as it is, other images losslessly; grey stays grey and transparency becomes a soft
// mask. Returns the number of pages. `job`, if given, hears how far the writing has come and
// can stop it.
int images_to_pdf(const std::vector<std::string>& image_paths, const std::string& output_path, Job* job = nullptr);

// The success line that the window's status bar and the CLI both say.
std::string from_images_status(int image_count, const std::string& output_path);

}  // namespace ferolin
