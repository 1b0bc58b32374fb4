// make-test-form OUT [FELDER]: writes the test form with every kind of field, or with FELDER text
// fields, 25 to a page.
#include <fstream>
#include <iostream>
#include <string>

#include "support/form_fixtures.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::cerr << "Aufruf: make-test-form AUSGABE [FELDER]\n";
        return 2;
    }
    std::ofstream(argv[1], std::ios::binary) << (argc == 3 ? ferolin::test_support::large_form_pdf(std::stoi(argv[2]))
                                                           : ferolin::test_support::test_form_pdf());
    return 0;
}
