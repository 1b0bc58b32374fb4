// make-test-scan OUT.pdf PAGES [DEGREES]: writes a scanned letter of PAGES pages (each the letter
// printed, scanned at 300 dpi in grey with specks and a slight skew, and tilted by DEGREES
// counter-clockwise where given), for the benchmarks.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "support/scan_fixture.h"

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::cerr << "Aufruf: make-test-scan AUSGABE SEITEN [GRAD]\n";
        return 2;
    }
    using namespace ferolin::test_support;
    const std::string printed = std::string(argv[1]) + ".gedruckt.pdf";
    write_printed_letter(printed);
    Grey scan = as_from_scanner(scanned(printed));
    if (argc == 4) scan = tilted(scan, std::stod(argv[3]));
    write_scans(argv[1], std::vector<Grey>(static_cast<std::size_t>(std::stoi(argv[2])), scan));
    std::remove(printed.c_str());
    return 0;
}
