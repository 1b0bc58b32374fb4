// make-test-scan OUT.pdf PAGES: writes a scanned letter of PAGES pages (each the letter printed,
// scanned at 300 dpi in grey with specks and a slight skew), for the benchmarks.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "support/scan_fixture.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "Aufruf: make-test-scan AUSGABE SEITEN\n";
        return 2;
    }
    using namespace ferolin::test_support;
    const std::string printed = std::string(argv[1]) + ".gedruckt.pdf";
    write_printed_letter(printed);
    const Grey scan = as_from_scanner(scanned(printed));
    write_scans(argv[1], std::vector<Grey>(static_cast<std::size_t>(std::stoi(argv[2])), scan));
    std::remove(printed.c_str());
    return 0;
}
