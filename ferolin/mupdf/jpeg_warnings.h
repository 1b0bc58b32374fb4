// MuPDF decodes the JPEG images of a PDF through the system's libjpeg, whose default handler
// prints its English warnings about damaged data ("Corrupt JPEG data: …") on standard error.
// Ferolin replaces that handler: the warnings are counted for the thread that decodes, and a
// tool says in German on which page an image is damaged.
#pragma once

namespace ferolin {

// Whether libjpeg warned about damaged data on this thread since the watch began.
class JpegWarningWatch {
public:
    JpegWarningWatch();
    bool seen() const;

private:
    unsigned long start_;
};

}  // namespace ferolin
