// The XMP metadata packet that many readers prefer to the document information: title, author
// and modification date written into it, the rest of the packet kept as it is.
#pragma once

#include <string>

namespace ferolin {

// `packet` with dc:title set to `title`, dc:creator to `author` and xmp:ModifyDate (and
// xmp:MetadataDate where present) to `date` (ISO 8601, "2026-12-15T18:00:00Z"). Properties the
// packet lacks are added in a description of their own.
std::string updated_xmp(const std::string& packet, const std::string& title, const std::string& author,
                        const std::string& date);

}  // namespace ferolin
