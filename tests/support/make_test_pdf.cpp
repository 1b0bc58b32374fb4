// make-test-pdf OUT PAGES [PREFIX [--reich | --kapitel N]]: writes a PDF whose page i shows PREFIX
// followed by i; with --reich as office programs export it (tags, bookmarks, a form field per page,
// labels); with --kapitel N with N top-level bookmarks "Kapitel k", spread evenly over the pages.
#include <iostream>
#include <string>
#include <vector>

#include "support/fixtures.h"

int main(int argc, char** argv) {
    if (argc < 3 || (argc > 4 && std::string(argv[4]) == "--kapitel" && argc < 6)) {
        std::cerr << "Aufruf: make-test-pdf AUSGABE SEITEN [PRÄFIX [--reich | --kapitel N]]\n";
        return 2;
    }
    const int pages = std::stoi(argv[2]);
    const std::string option = argc > 4 ? argv[4] : "";
    ferolin::test_support::write_test_pdf(
        argv[1], {.pages = pages, .label_prefix = argc > 3 ? argv[3] : "P", .rich = option == "--reich"});
    if (option == "--kapitel") {
        const int chapters = std::stoi(argv[5]);
        std::vector<ferolin::test_support::Bookmark> bookmarks;
        for (int k = 0; k < chapters; ++k)
            bookmarks.push_back({"Kapitel " + std::to_string(k + 1), 1 + k * pages / chapters, {}});
        ferolin::test_support::add_bookmarks(argv[1], bookmarks);
    }
    return 0;
}
