// make-test-pdf OUT PAGES [PREFIX]: writes a PDF whose page i shows PREFIX followed by i.
#include <iostream>
#include <string>

#include "support/fixtures.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "Aufruf: make-test-pdf AUSGABE SEITEN [PRÄFIX]\n";
        return 2;
    }
    ferolin::test_support::write_test_pdf(argv[1], {.pages = std::stoi(argv[2]), .label_prefix = argc > 3 ? argv[3] : "P"});
    return 0;
}
