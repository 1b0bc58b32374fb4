// make-test-pdf OUT PAGES [PREFIX [--reich]]: writes a PDF whose page i shows PREFIX followed by
// i; with --reich as office programs export it (tags, bookmarks, a form field per page, labels).
#include <iostream>
#include <string>

#include "support/fixtures.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "Aufruf: make-test-pdf AUSGABE SEITEN [PRÄFIX [--reich]]\n";
        return 2;
    }
    ferolin::test_support::write_test_pdf(argv[1], {.pages = std::stoi(argv[2]),
                                                    .label_prefix = argc > 3 ? argv[3] : "P",
                                                    .rich = argc > 4 && std::string(argv[4]) == "--reich"});
    return 0;
}
